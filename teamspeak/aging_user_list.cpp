/*
 * Holds the entries in one vector where position alone tells which is newest; ages are neither
 * read nor changed here. Access by index, removal and moving check the index first, so a bad one
 * throws with the list unchanged.
 */
#include "teamspeak/aging_user_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Murmurel {

void agingUserList::checkIndex(std::size_t index) const {
  if (index >= entries_.size()) {
    throw std::invalid_argument("agingUserList: index out of range");
  }
}

const agingUserInfo& agingUserList::at(std::size_t index) const {
  checkIndex(index);
  return entries_[index];
}

agingUserInfo& agingUserList::at(std::size_t index) {
  checkIndex(index);
  return entries_[index];
}

void agingUserList::removeAt(std::size_t index) {
  checkIndex(index);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void agingUserList::insertFront(agingUserInfo entry) {
  entries_.insert(entries_.begin(), std::move(entry));
}

void agingUserList::moveToFront(std::size_t index) {
  checkIndex(index);
  auto at = entries_.begin() + static_cast<std::ptrdiff_t>(index);
  // Rotates only the range from 0 through index: with A B C D and index 2 the result is C A B D.
  std::rotate(entries_.begin(), at, at + 1);
}

void agingUserList::keepFirst(std::size_t count) {
  if (count < entries_.size()) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(count), entries_.end());
  }
}

}  // namespace Murmurel
