#include "teamspeak/diff_rosters.h"

#include "teamspeak/aging_users.h"

namespace Murmurel {

namespace {
std::u16string marked(bool mark, char16_t marker, const std::u16string& name) {
  if (!mark) return name;
  std::u16string text;
  text.reserve(name.size() + 1);
  text += marker;
  text += name;
  return text;
}
}  // namespace

// The same outcome as taking the common ids out of both maps, reporting
// what is left and putting the common ids back with current's names, but
// without moving a single entry: the snapshots are rebuilt every 50 ms.
// Both maps are ordered by id, so each pass walks them side by side.
void diffRosters(playerRoster& current, playerRoster* previous,
                 agingUserList& events, bool mark) {
  if (previous == nullptr) {
    for (const auto& [id, name] : current) {
      refreshAgingUser(marked(mark, u'+', name), events);
    }
    return;
  }

  auto before = previous->begin();
  for (const auto& [id, name] : current) {
    while (before != previous->end() && before->first < id) ++before;
    if (before == previous->end() || before->first != id) {
      refreshAgingUser(marked(mark, u'+', name), events);
    }
  }

  auto now = current.begin();
  for (auto& [id, name] : *previous) {
    while (now != current.end() && now->first < id) ++now;
    if (now == current.end() || now->first != id) {
      refreshAgingUser(marked(mark, u'-', name), events);
    } else if (name != now->second) {
      name = now->second;
    }
  }
}

}  // namespace Murmurel
