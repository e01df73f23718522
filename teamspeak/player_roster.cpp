#include "teamspeak/player_roster.h"

#include <cassert>

namespace Murmurel {

std::u16string& playerRoster::append(int32_t id) {
  assert(count_ == 0 || slots_[count_ - 1].id < id);
  if (count_ == slots_.size()) slots_.emplace_back();
  rosterEntry& slot = slots_[count_++];
  slot.id = id;
  slot.name.clear();
  return slot.name;
}

}  // namespace Murmurel
