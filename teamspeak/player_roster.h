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
  using iterator = std::vector<rosterEntry>::iterator;

  // The number of distinct ids.
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Empties the roster; its slots stay for the next fill.
  void clear() { count_ = 0; }

  // Adds an id above every id held and returns its name, empty, to be
  // written in place. Ids must come in ascending order; the builders sort
  // them first.
  std::u16string& append(int32_t id);
  // The same for a name made from `source`: null when the slot's name was
  // made from the same bytes and stands as it is, otherwise the name,
  // empty, to be made.
  std::u16string* appendFrom(int32_t id, const nameSource& source);

  iterator begin() { return slots_.begin(); }
  iterator end() { return slots_.begin() + static_cast<std::ptrdiff_t>(count_); }
  const_iterator begin() const { return slots_.begin(); }
  const_iterator end() const { return slots_.begin() + static_cast<std::ptrdiff_t>(count_); }

 private:
  std::vector<rosterEntry> slots_;
  std::size_t count_ = 0;
};

}  // namespace Murmurel
