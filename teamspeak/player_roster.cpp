/*
 * Keeps an array of id and name slots together with the bytes it was last built from, so an
 * unchanged answer costs a comparison instead of a rebuild. A new build is a clear, appends in
 * ascending id order, then builtFrom. Writing a slot drops both slotsBuilt_ and holdsAnswer_,
 * while clear drops only the second, which is why keepIfBuiltFrom can bring a cleared build back.
 */
#include "teamspeak/player_roster.h"

#include <atomic>
#include <cassert>
#include <cstring>

namespace Murmurel {

namespace {

// Serials of kept answers, unique in the process (rosters of several links
// may compare); 0 is never given.
std::atomic<uint64_t> nextAnswerSerial{1};

}  // namespace

std::u16string& playerRoster::append(int32_t id) {
  assert(count_ == 0 || slots_[count_ - 1].id < id);
  slotsBuilt_ = false;
  holdsAnswer_ = false;
  if (count_ == slots_.size()) slots_.emplace_back();
  rosterEntry& slot = slots_[count_++];
  slot.id = id;
  slot.name.clear();
  slot.sourced = false;
  return slot.name;
}

// Slots are matched by position, not by id: a slot that held id 7 and now gets id 9 keeps its name
// if the source bytes agree. The source is recorded before the name exists, so a caller given a
// pointer must write the name.
std::u16string* playerRoster::appendFrom(int32_t id, const nameSource& source) {
  assert(count_ == 0 || slots_[count_ - 1].id < id);
  slotsBuilt_ = false;
  holdsAnswer_ = false;
  if (count_ == slots_.size()) slots_.emplace_back();
  rosterEntry& slot = slots_[count_++];
  slot.id = id;
  if (slot.sourced && sameSource(slot.source, source)) return nullptr;
  slot.source = source;
  slot.sourced = true;
  slot.name.clear();
  return &slot.name;
}

bool playerRoster::keepIfBuiltFrom(uint32_t how, const uint8_t* answer, std::size_t size) {
  if (!slotsBuilt_ || how != how_ || size != answer_.size() ||
      (size != 0 && std::memcmp(answer, answer_.data(), size) != 0)) {
    return false;
  }
  // A clear only set the count to 0; a build of 12 gets its 12 slots back.
  count_ = builtCount_;
  holdsAnswer_ = true;
  return true;
}

void playerRoster::builtFrom(uint32_t how, const uint8_t* answer, std::size_t size) {
  how_ = how;
  // Kept in place: an answer no longer than before needs no memory.
  answer_.resize(size);
  if (size != 0) std::memcpy(answer_.data(), answer, size);
  builtCount_ = count_;
  answerSerial_ = nextAnswerSerial.fetch_add(1, std::memory_order_relaxed);
  slotsBuilt_ = true;
  holdsAnswer_ = true;
}

bool playerRoster::sameBuildAs(const playerRoster& other) {
  if (!holdsAnswer_ || !other.holdsAnswer_) return false;
  if (answerSerial_ == other.answerSerial_) return true;
  if (how_ != other.how_ || answer_.size() != other.answer_.size() ||
      (!answer_.empty() &&
       std::memcmp(answer_.data(), other.answer_.data(), answer_.size()) != 0)) {
    return false;
  }
  answerSerial_ = other.answerSerial_;
  return true;
}

// The source travels with the name, so a later appendFrom still judges the slot correctly.
void playerRoster::adoptName(std::size_t index, const rosterEntry& from) {
  assert(index < count_ && slots_[index].id == from.id);
  rosterEntry& slot = slots_[index];
  slot.name = from.name;
  slot.source = from.source;
  slot.sourced = from.sourced;
  slotsBuilt_ = false;
  holdsAnswer_ = false;
}

}  // namespace Murmurel
