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
void diffRosters(playerRoster& current, playerRoster* previous,
                 agingUserList& events, bool mark) {
  for (const auto& [id, name] : current) {
    if (previous == nullptr || previous->lookup(id) == nullptr) {
      refreshAgingUser(marked(mark, u'+', name), events);
    }
  }
  if (previous == nullptr) return;
  for (auto& [id, name] : *previous) {
    const std::u16string* now = current.lookup(id);
    if (now == nullptr) {
      refreshAgingUser(marked(mark, u'-', name), events);
    } else if (name != *now) {
      name = *now;
    }
  }
}

}  // namespace Murmurel
