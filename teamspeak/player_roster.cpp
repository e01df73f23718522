#include "teamspeak/player_roster.h"

#include <utility>

namespace Murmurel {

void playerRoster::set(int32_t id, std::u16string name) {
  entries_.insert_or_assign(id, std::move(name));
}

bool playerRoster::remove(int32_t id) { return entries_.erase(id) > 0; }

const std::u16string* playerRoster::lookup(int32_t id) const {
  auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace Murmurel
