// Filling a roster from the remote-control library: the players of the
// user's channel, and of the whole server.
#pragma once

#include <cstdint>
#include <string>

#include "teamspeak/player_roster.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

// Each empties the roster and fills it from one library call, keyed by
// player id (a later record of an id overwrites an earlier one). Display
// names are the nicknames, with the permission suffix when showUserPerms is
// on: server and channel privileges for the channel roster, server
// privileges only for the server roster. False, with the reason in text,
// when the roster is absent or the call fails; the roster is then empty.
// The records arrive in the link's receive buffer.
bool buildChannelRoster(tsLink& link, int32_t channelId, playerRoster* roster,
                        std::u16string& text);
bool buildServerRoster(tsLink& link, playerRoster* roster, std::u16string& text);

}  // namespace Murmurel
