#include "teamspeak/player_roster.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

using Murmurel::playerRoster;

TEST(PlayerRoster, AppendedIdsAreCountedAndIteratedInOrder) {
  playerRoster roster;
  EXPECT_TRUE(roster.empty());
  roster.append(-3) = u"Bob";
  roster.append(7) = u"Alice(R)";
  EXPECT_EQ(roster.count(), 2u);
  EXPECT_EQ(pairsOf(roster), (Pairs{{-3, u"Bob"}, {7, u"Alice(R)"}}));
}

// The roster is filled anew every poll in the slots of the last fill: a
// slot must never show what an earlier fill left in it.
TEST(PlayerRoster, ARefillKeepsNothingOfTheEarlierFill) {
  playerRoster roster;
  fill(roster, {{1, u"A name that does not fit inline"}, {2, u"Bob"}, {3, u"Carol"}});
  roster.clear();
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(roster.begin(), roster.end());
  // A shorter name in the longer one's slot, and fewer entries.
  std::u16string& first = roster.append(5);
  EXPECT_EQ(first, u"");
  first = u"Al";
  EXPECT_EQ(pairsOf(roster), (Pairs{{5, u"Al"}}));
  roster.append(6);
  roster.append(9) = u"Zed";
  EXPECT_EQ(pairsOf(roster), (Pairs{{5, u"Al"}, {6, u""}, {9, u"Zed"}}));
  // And more entries than before.
  fill(roster, {{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}, {8, u"e"}});
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}, {8, u"e"}}));
}

}  // namespace

}  // namespace Murmurel::test
