#include "teamspeak/player_roster.h"

#include <cassert>

namespace Murmurel {

std::u16string& playerRoster::append(int32_t id) {
  assert(count_ == 0 || slots_[count_ - 1].id < id);
  if (count_ == slots_.size()) slots_.emplace_back();
  rosterEntry& slot = slots_[count_++];
  slot.id = id;
  slot.name.clear();
  slot.sourced = false;
  return slot.name;
}

std::u16string* playerRoster::appendFrom(int32_t id, const nameSource& source) {
  assert(count_ == 0 || slots_[count_ - 1].id < id);
  if (count_ == slots_.size()) slots_.emplace_back();
  rosterEntry& slot = slots_[count_++];
  slot.id = id;
  if (slot.sourced && sameSource(slot.source, source)) return nullptr;
  slot.source = source;
  slot.sourced = true;
  slot.name.clear();
  return &slot.name;
}

}  // namespace Murmurel
