/*
 * Checks how comparing two rosters turns into "+name" and "-name" entries in an aging event list.
 * Each test builds rosters from id and name pairs, runs the diff, and reads back the list as well
 * as the rosters, because the diff also writes current names into the previous roster. Order
 * matters throughout: the entry refreshed last stands first.
 */
#include "teamspeak/diff_rosters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "teamspeak/aging_users.h"
#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

using Murmurel::agingUserList;
using Murmurel::playerRoster;

playerRoster roster(const Pairs& pairs) { return rosterOf(pairs); }

// Flattens the list, front first, into name and age pairs that the matchers can compare and print.
std::vector<std::pair<std::u16string, int32_t>> entries(const agingUserList& l) {
  std::vector<std::pair<std::u16string, int32_t>> out;
  for (const auto& e : l) out.emplace_back(e.name, e.age);
  return out;
}

using Row = std::pair<std::u16string, int32_t>;

TEST(DiffRosters, WithoutPreviousEveryPlayerJoinsInIdOrder) {
  playerRoster current = roster({{5, u"Eve"}, {1, u"Me"}, {3, u"Carol"}});
  agingUserList events;
  Murmurel::diffRosters(current, nullptr, events);
  // Refreshed in id order, so the highest id ends up in front.
  EXPECT_THAT(entries(events),
              testing::ElementsAre(Row{u"+Eve", 0}, Row{u"+Carol", 0}, Row{u"+Me", 0}));
  EXPECT_EQ(pairsOf(current), (Pairs{{1, u"Me"}, {3, u"Carol"}, {5, u"Eve"}}));
}

// Ids 2 and 4 are only in the previous roster, 3 and 6 only in the current one. Within each group
// the highest id stands first, so Dan (4) precedes Bob (2) and Fay (6) precedes Alice (3).
TEST(DiffRosters, LeavesStandBeforeJoinsAndBothMapsKeepTheirIds) {
  playerRoster previous = roster({{1, u"Me"}, {2, u"Bob"}, {4, u"Dan"}});
  playerRoster current = roster({{1, u"Me(R)"}, {3, u"Alice"}, {6, u"Fay"}});
  agingUserList events;
  Murmurel::diffRosters(current, &previous, events);
  EXPECT_THAT(entries(events), testing::ElementsAre(Row{u"-Dan", 0}, Row{u"-Bob", 0},
                                                    Row{u"+Fay", 0}, Row{u"+Alice", 0}));
  EXPECT_EQ(pairsOf(current), (Pairs{{1, u"Me(R)"}, {3, u"Alice"}, {6, u"Fay"}}));
  // The common id carries the current name; the leaver stays.
  EXPECT_EQ(pairsOf(previous), (Pairs{{1, u"Me(R)"}, {2, u"Bob"}, {4, u"Dan"}}));
}

TEST(DiffRosters, ANewNameUnderTheSameIdIsNoEvent) {
  // A rename, a privilege change, or a leaver whose id another player took.
  playerRoster previous = roster({{2, u"Bob"}, {7, u"Alice(R)"}});
  // Players are matched by id alone, so both ids count as still present and only the names in the
  // previous roster change.
  playerRoster current = roster({{2, u"Zed"}, {7, u"Alice(U R)"}});
  agingUserList events;
  Murmurel::diffRosters(current, &previous, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(pairsOf(previous), pairsOf(current));
}

TEST(DiffRosters, AJoinAgainRefreshesTheListedJoin) {
  agingUserList events;
  // The list starts as -Bob, +Alice. The join moves +Alice to the front with age 0, while -Bob
  // keeps age 3, since the diff itself ages nothing.
  events.insertFront({u"+Alice", 7});
  events.insertFront({u"-Bob", 3});
  playerRoster previous = roster({{1, u"Me"}});
  playerRoster current = roster({{1, u"Me"}, {9, u"Alice"}});
  Murmurel::diffRosters(current, &previous, events);
  EXPECT_THAT(entries(events), testing::ElementsAre(Row{u"+Alice", 0}, Row{u"-Bob", 3}));
}

TEST(DiffRosters, JoinThenLeaveListsBothTheLaterFirst) {
  agingUserList events;
  playerRoster before = roster({{1, u"Me"}});
  playerRoster with = roster({{1, u"Me"}, {9, u"Alice"}});
  Murmurel::diffRosters(with, &before, events);
  // Ages +Alice to 1, well inside the limit of 200. The sign is part of the entry's name, so the
  // later -Alice is a separate entry and does not replace it.
  Murmurel::expireAgingUsers(events, 200);
  playerRoster after = roster({{1, u"Me"}});
  Murmurel::diffRosters(after, &with, events);
  EXPECT_EQ(Murmurel::formatAgingUsers(events, Murmurel::kChannelEventsFormat), u"-Alice, +Alice");
}

}  // namespace

}  // namespace Murmurel::test
