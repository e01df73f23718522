// Rosters as ordered maps, for tests to build and compare them readably.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "teamspeak/player_roster.h"

namespace Murmurel::test {

using Pairs = std::map<int32_t, std::u16string>;

inline Pairs pairsOf(const Murmurel::playerRoster& roster) {
  Pairs pairs;
  for (const Murmurel::rosterEntry& entry : roster) pairs.emplace(entry.id, entry.name);
  return pairs;
}

// Fills the roster with the pairs (the map gives them in id order).
inline void fill(Murmurel::playerRoster& roster, const Pairs& pairs) {
  roster.clear();
  for (const auto& [id, name] : pairs) roster.append(id) = name;
}

inline Murmurel::playerRoster rosterOf(const Pairs& pairs) {
  Murmurel::playerRoster roster;
  fill(roster, pairs);
  return roster;
}

// The name held for id, or "<absent>".
inline std::u16string nameOf(const Murmurel::playerRoster& roster, int32_t id) {
  Pairs pairs = pairsOf(roster);
  auto found = pairs.find(id);
  return found == pairs.end() ? u"<absent>" : found->second;
}

}  // namespace Murmurel::test
