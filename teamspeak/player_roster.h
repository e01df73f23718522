// A snapshot of the players of one channel or of the whole server: player
// id to display name, at most one name per id, ordered by id. It is a flat
// array that keeps its slots, names included, when it is emptied, because
// the poll fills a roster anew about every 50 ms: a refill with names no
// longer than before needs no memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Murmurel {

// The bytes a display name is made from: the record's nickname field and
// privileges, and how the suffix was chosen. A slot that meets the same
// bytes again keeps its name instead of making it anew.
using nameSource = std::array<uint8_t, 40>;

// Whether two sources hold the same bytes: five words compared in place,
// as hundreds of slots ask in every poll.
inline bool sameSource(const nameSource& a, const nameSource& b) {
  static_assert(sizeof(nameSource) == 5 * sizeof(uint64_t), "five words");
  uint64_t x[5];
  uint64_t y[5];
  std::memcpy(x, a.data(), sizeof x);
  std::memcpy(y, b.data(), sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]) | (x[4] ^ y[4])) == 0;
}

struct rosterEntry {
  int32_t id = 0;
  std::u16string name;
  // What name was made from; meaningful only while sourced is set, which
  // anything else that writes the name clears or copies along.
  nameSource source{};
  bool sourced = false;
};

class playerRoster {
 public:
  using const_iterator = std::vector<rosterEntry>::const_iterator;

  // The number of distinct ids.
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Empties the roster; its slots stay for the next fill.
  void clear() {
    count_ = 0;
    holdsAnswer_ = false;
  }

  // A roster is built from a library's answer (records and how names are
  // made from them, as bytes), and the poll builds one about every 50 ms
  // from an answer that is mostly the same. The roster keeps the bytes it
  // was last built from, so that building it again from the same bytes
  // is a comparison, and comparing two rosters built from the same bytes
  // is too.
  //
  // `how` tells how names were made from the records (the builder's own
  // numbers). True when the slots still hold the build from exactly these
  // bytes made the same way (no slot written since); the roster then holds
  // that build again.
  bool keepIfBuiltFrom(uint32_t how, const uint8_t* answer, std::size_t size);
  // After a build from these bytes (every slot appended since the last
  // clear): remembers them.
  void builtFrom(uint32_t how, const uint8_t* answer, std::size_t size);
  // Both hold a build from the same bytes, so the same ids and names. Once
  // the bytes were found the same, the two share a serial number, so the
  // next passes with the same answer compare numbers, not bytes.
  bool sameBuildAs(const playerRoster& other);
  // Gives the entry at `index` the name of `from` (same id).
  void adoptName(std::size_t index, const rosterEntry& from);

  // Adds an id above every id held and returns its name, empty, to be
  // written in place. Ids must come in ascending order; the builders sort
  // them first.
  std::u16string& append(int32_t id);
  // The same for a name made from `source`: null when the slot's name was
  // made from the same bytes and stands as it is, otherwise the name,
  // empty, to be made.
  std::u16string* appendFrom(int32_t id, const nameSource& source);

  const_iterator begin() const { return slots_.begin(); }
  const_iterator end() const { return slots_.begin() + static_cast<std::ptrdiff_t>(count_); }

 private:
  std::vector<rosterEntry> slots_;
  std::size_t count_ = 0;
  // The bytes of the last build and its count. slotsBuilt_: the first
  // builtCount_ slots are that build, untouched since; holdsAnswer_: and
  // the roster holds them now.
  std::vector<uint8_t> answer_;
  uint32_t how_ = 0;
  std::size_t builtCount_ = 0;
  // Equal serials: equal kept answers (a new answer gets a new serial).
  uint64_t answerSerial_ = 0;
  bool slotsBuilt_ = false;
  bool holdsAnswer_ = false;
};

}  // namespace Murmurel
