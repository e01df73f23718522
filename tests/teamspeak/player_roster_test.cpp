#include "teamspeak/player_roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using Murmurel::playerRoster;

TEST(PlayerRoster, SetInsertsOrOverwritesOneNamePerId) {
  playerRoster roster;
  EXPECT_TRUE(roster.empty());
  roster.set(7, u"Alice");
  roster.set(-3, u"Bob");
  roster.set(7, u"Alice(R)");
  EXPECT_EQ(roster.count(), 2u);
  ASSERT_NE(roster.lookup(7), nullptr);
  EXPECT_EQ(*roster.lookup(7), u"Alice(R)");
  EXPECT_EQ(*roster.lookup(-3), u"Bob");
  EXPECT_EQ(roster.lookup(8), nullptr);
}

TEST(PlayerRoster, RemoveByIdAndClear) {
  playerRoster roster;
  roster.set(1, u"A");
  roster.set(2, u"B");
  EXPECT_TRUE(roster.remove(1));
  EXPECT_FALSE(roster.remove(1));
  EXPECT_EQ(roster.lookup(1), nullptr);
  EXPECT_EQ(roster.count(), 1u);
  roster.clear();
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(roster.lookup(2), nullptr);
}

// The way a diff walks one roster, dropping the entries it has dealt with.
TEST(PlayerRoster, IterationGoesOnAfterRemovingTheVisitedEntry) {
  playerRoster roster;
  for (int32_t id = 1; id <= 6; ++id) {
    roster.set(id, std::u16string(1, static_cast<char16_t>(u'a' + id)));
  }
  std::vector<int32_t> visited;
  for (auto it = roster.begin(); it != roster.end();) {
    visited.push_back(it->first);
    it = it->first % 2 == 0 ? roster.remove(it) : std::next(it);
  }
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  std::vector<int32_t> left;
  for (const auto& entry : roster) left.push_back(entry.first);
  EXPECT_EQ(left, (std::vector<int32_t>{1, 3, 5}));

  for (auto it = roster.begin(); it != roster.end();) it = roster.remove(it);
  EXPECT_TRUE(roster.empty());
}

}  // namespace

}  // namespace Murmurel::test
