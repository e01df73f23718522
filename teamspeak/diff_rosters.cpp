#include "teamspeak/diff_rosters.h"

#include <array>
#include <cstddef>
#include <string>

#include "teamspeak/aging_users.h"
#include "teamspeak/same_text.h"

namespace Murmurel {

namespace {

// As many as one answer holds.
constexpr std::size_t kNotedLeaves = 256;

void refreshMarked(char16_t marker, const std::u16string& name, agingUserList& events) {
  refreshAgingUser(marker, name, events);
}

// Names made from the same record bytes are the same; others are compared.
bool sameName(const rosterEntry& a, const rosterEntry& b) {
  if (a.sourced && b.sourced && sameSource(a.source, b.source)) return true;
  return sameText(a.name, b.name);
}

}  // namespace

// The same outcome as taking the common ids out of both rosters, reporting
// what is left and putting the common ids back with current's names, but
// without moving a single entry: both are sorted by id, so each pass walks
// them side by side.
void diffRosters(const playerRoster& current, playerRoster* previous, agingUserList& events) {
  if (previous == nullptr) {
    for (const rosterEntry& joined : current) refreshMarked(u'+', joined.name, events);
    return;
  }
  // Built from the same answer: the same ids and names, nothing to tell.
  if (previous->sameBuildAs(current)) return;

  // One walk over both when the leavers fit the list kept on the stack (a
  // roster the builders fill always does): joins are refreshed as they
  // come, in id order, the leavers noted and refreshed after every join.
  if (previous->count() <= kNotedLeaves) {
    std::array<const rosterEntry*, kNotedLeaves> leavers;
    std::size_t leaves = 0;
    const playerRoster& before = *previous;
    auto was = before.begin();
    auto now = current.begin();
    while (was != before.end() || now != current.end()) {
      if (now == current.end() || (was != before.end() && was->id < now->id)) {
        leavers[leaves++] = &*was++;
      } else if (was == before.end() || now->id < was->id) {
        refreshMarked(u'+', now->name, events);
        ++now;
      } else {
        if (!sameName(*was, *now)) {
          previous->adoptName(static_cast<std::size_t>(was - before.begin()), *now);
        }
        ++was;
        ++now;
      }
    }
    for (std::size_t i = 0; i < leaves; ++i) refreshMarked(u'-', leavers[i]->name, events);
    return;
  }

  const playerRoster& kept = *previous;
  auto before = kept.begin();
  for (const rosterEntry& now : current) {
    while (before != kept.end() && before->id < now.id) ++before;
    if (before == kept.end() || before->id != now.id) refreshMarked(u'+', now.name, events);
  }

  auto now = current.begin();
  for (auto was = kept.begin(); was != kept.end(); ++was) {
    while (now != current.end() && now->id < was->id) ++now;
    if (now == current.end() || now->id != was->id) {
      refreshMarked(u'-', was->name, events);
    } else if (!sameName(*was, *now)) {
      previous->adoptName(static_cast<std::size_t>(was - kept.begin()), *now);
    }
  }
}

}  // namespace Murmurel
