#include "teamspeak/player_roster.h"

#include <cassert>
#include <cstring>

namespace Murmurel {

bool sameSource(const nameSource& a, const nameSource& b) {
  // Five words, compared in place: hundreds of slots ask in every poll.
  static_assert(sizeof(nameSource) == 5 * sizeof(uint64_t), "five words");
  uint64_t x[5];
  uint64_t y[5];
  std::memcpy(x, a.data(), sizeof x);
  std::memcpy(y, b.data(), sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]) | (x[4] ^ y[4])) == 0;
}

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
