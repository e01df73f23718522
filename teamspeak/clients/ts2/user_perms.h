// The permission suffix shown after a player's name in the rosters, built
// from the privilege bit sets of the player's record.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

// "(R CA)" and the like; empty when serverPrivileges is 0 or negative, and
// then the channel privileges are not shown either. The spacing is the
// established one: "U" never has a space before it, "SSA" always does.
std::u16string formatUserPerms(int32_t serverPrivileges, int32_t channelPrivileges);
// The same suffix appended to name, in its own storage.
void appendUserPerms(int32_t serverPrivileges, int32_t channelPrivileges, std::u16string& name);

}  // namespace Murmurel
