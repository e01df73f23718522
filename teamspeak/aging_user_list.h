// The aging user lists: short texts (player names, or names marked "+" or
// "-" for a join or a leave), each with an age counted in polls. Newest
// entry first; the operations that keep that order are in aging_users.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel {

struct agingUserInfo {
  std::u16string name;
  // Polls since the entry was last added or refreshed; 0 means this poll.
  int32_t age = 0;
};

// An ordered array of entries held by value. Index 0 is the most recently
// added or refreshed entry. An index outside 0 to size - 1 is a programming
// error and throws std::invalid_argument.
class agingUserList {
 public:
  using const_iterator = std::vector<agingUserInfo>::const_iterator;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const agingUserInfo& at(std::size_t index) const;
  agingUserInfo& at(std::size_t index);

  // Removes the entry at index; the later ones move down by one.
  void removeAt(std::size_t index);
  // Inserts at index 0; the others move up by one.
  void insertFront(agingUserInfo entry);
  // Moves the entry at index to index 0, the ones before it up by one;
  // no entry is copied.
  void moveToFront(std::size_t index);
  // Drops every entry from index count on.
  void keepFirst(std::size_t count);

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  void checkIndex(std::size_t index) const;

  std::vector<agingUserInfo> entries_;
};

}  // namespace Murmurel
