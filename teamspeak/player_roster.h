// A snapshot of the players of one channel or of the whole server: player
// id to display name, at most one name per id, ordered by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Murmurel {

class playerRoster {
 public:
  using entries = std::map<int32_t, std::u16string>;
  using iterator = entries::iterator;
  using const_iterator = entries::const_iterator;

  // The number of distinct ids.
  std::size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Empties the roster.
  void clear() { entries_.clear(); }

  // Inserts the id, or gives an id already there the new name.
  void set(int32_t id, std::u16string name);
  // True when the id was there.
  bool remove(int32_t id);
  // Removes the entry at position and returns the one after it, so that a
  // loop can drop the entry it is visiting and go on.
  iterator remove(const_iterator position) { return entries_.erase(position); }
  // The name of the id, or null; valid until the roster changes.
  const std::u16string* lookup(int32_t id) const;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  entries entries_;
};

}  // namespace Murmurel
