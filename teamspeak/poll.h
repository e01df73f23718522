// The poll: once per pass of the main loop, take the voice client's
// snapshot (who speaks, who the user is and where, who is in the channel
// and on the server) and compose the four line texts of the page from it.
#pragma once

#include <string>

#include "teamspeak/display_info.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

// Ageing limits of the three lists, in polls.
constexpr int32_t kSpeakerAgeLimit = 40;
constexpr int32_t kEventAgeLimit = 200;

// Fills the record; its three list pointers must be set. Ages the lists,
// refreshes them from this poll's snapshot and hands its rosters on to the
// next poll. Never fails: a client in trouble leaves the record not
// connected, with the reason in connection and connectionText.
void poll(tsLink& link, tsDisplayInfo& info);

}  // namespace Murmurel
