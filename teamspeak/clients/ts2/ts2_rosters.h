// Filling a roster from the remote-control library: the players of the
// user's channel, and of the whole server.
#pragma once

#include <cstdint>
#include <string>

#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/player_roster.h"

namespace Murmurel {

// Each empties the roster and fills it from one library call, keyed by
// player id (a later record of an id overwrites an earlier one). Display
// names are the nicknames, with the permission suffix when showUserPerms is
// set: server and channel privileges for the channel roster, server
// privileges only for the server roster. False, with the reason in status,
// when the roster is absent or the call fails; the roster is then empty.
// The records arrive in the client's receive buffer.
// With `members`, the channel's members are read from the same records
// too: each id once (its later record), the nickname without a suffix, the
// flags of its record, speaking when its id is among the speakers' ids.
struct ts2MemberRequest {
  memberList* members = nullptr;
  int32_t ownId = 0;
  const int32_t* speakerIds = nullptr;
  int32_t speakerCount = 0;
};
bool buildChannelRoster(ts2Client& client, int32_t channelId, playerRoster* roster,
                        bool showUserPerms, connectionStatus& status,
                        const ts2MemberRequest& members = {});
bool buildServerRoster(ts2Client& client, playerRoster* roster, bool showUserPerms,
                       connectionStatus& status);

}  // namespace Murmurel
