// Turns two snapshots of a channel or of the server into join and leave
// entries of an event list.
#pragma once

#include "teamspeak/aging_user_list.h"
#include "teamspeak/player_roster.h"

namespace Murmurel {

// Ids in current but not in previous are joins ("+" before the name), ids
// in previous but not in current are leaves ("-"); only ids are compared,
// never names. An absent previous counts as empty. All joins are refreshed
// before all leaves, each group in ascending id order, so the leaves end up
// in front. Afterwards current is unchanged and previous keeps its ids,
// those also in current now carrying current's name.
void diffRosters(const playerRoster& current, playerRoster* previous, agingUserList& events);

}  // namespace Murmurel
