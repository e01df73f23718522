#include "teamspeak/roster_builders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/teamspeak/poll_fixture.h"

namespace Murmurel::test {

namespace {

using Murmurel::playerRoster;
using Pairs = std::map<int32_t, std::u16string>;

Pairs pairsOf(const playerRoster& r) { return Pairs(r.begin(), r.end()); }

class RosterBuilders : public PollFixture {
 protected:
  bool channel(playerRoster* roster) {
    return Murmurel::buildChannelRoster(*link, 1, roster, text);
  }
  bool server(playerRoster* roster) {
    return Murmurel::buildServerRoster(*link, roster, text);
  }
  std::u16string text;
};

TEST_F(RosterBuilders, ChannelRosterHoldsThatChannelOnly) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 2);
  playerRoster roster;
  roster.set(99, u"stale");
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(text, u"Connected");
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Alice"}}));
  ASSERT_TRUE(server(&roster));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Alice"}, {3, u"Bob"}}));
}

TEST_F(RosterBuilders, SuffixesFollowShowUserPerms) {
  sim.addPlayer(2, "Alice", 1);
  sim.setPrivileges(2, 0x01, 0x08);
  // No server privileges: no suffix, whatever the channel privileges.
  sim.addPlayer(3, "Bob", 1);
  sim.setPrivileges(3, 0x1F, 0);
  sim.addPlayer(4, "Carl", 1);
  sim.setPrivileges(4, 0x01, -8);
  playerRoster roster;

  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{1, u"Me"}, {2, u"Alice"}, {3, u"Bob"}, {4, u"Carl"}}));

  link->settings.showUserPerms = true;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{1, u"Me"}, {2, u"Alice(R CA)"}, {3, u"Bob"}, {4, u"Carl"}}));
  ASSERT_TRUE(server(&roster));
  EXPECT_EQ(*roster.lookup(2), u"Alice(R)");
}

TEST_F(RosterBuilders, ALaterRecordOfAnIdWins) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(2, "Zoe", 1);
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Zoe"}}));
}

TEST_F(RosterBuilders, CountZeroGivesAnEmptyRosterAndTrue) {
  sim.addPlayer(2, "Alice", 1);
  sim.overrideCount("tsrGetChannelInfoByID", 0);
  sim.overrideCount("tsrGetPlayers", 0);
  playerRoster roster;
  roster.set(5, u"stale");
  EXPECT_TRUE(channel(&roster));
  EXPECT_TRUE(roster.empty());
  roster.set(5, u"stale");
  EXPECT_TRUE(server(&roster));
  EXPECT_TRUE(roster.empty());
}

TEST_F(RosterBuilders, CountsOutsideTheCapacityAreHeldToIt) {
  for (int32_t id = 2; id <= 300; ++id) {
    sim.addPlayer(id, "P" + std::to_string(id), 1);
  }
  playerRoster roster;
  sim.overrideCount("tsrGetChannelInfoByID", 100000);
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(roster.count(), 256u);
  sim.overrideCount("tsrGetPlayers", INT32_MAX);
  ASSERT_TRUE(server(&roster));
  EXPECT_EQ(roster.count(), 256u);
  sim.overrideCount("tsrGetPlayers", -1);
  ASSERT_TRUE(server(&roster));
  EXPECT_TRUE(roster.empty());
}

TEST_F(RosterBuilders, NamesFillingTheirFieldAreCutAtIt) {
  sim.addPlayer(2, std::string(40, 'x'), 1);
  sim.addPlayer(3, "Caf\xe9", 1);
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(*roster.lookup(2), std::u16string(30, u'x'));
  EXPECT_EQ(*roster.lookup(3), u"Caf\u00e9");
}

TEST_F(RosterBuilders, AFailedCallLeavesTheRosterEmptyAndTheReasonInText) {
  playerRoster roster;
  roster.set(5, u"stale");
  sim.failNext("tsrGetChannelInfoByID", 1, -5, "ERROR -5 injected fault");
  EXPECT_FALSE(channel(&roster));
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(text, u"ERROR -5 injected fault");
  roster.set(5, u"stale");
  sim.setState(Murmurel::sim::control::notRunning);
  EXPECT_FALSE(server(&roster));
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(text, u"TS Not Running");
}

TEST_F(RosterBuilders, AnAbsentRosterIsFalseWithoutACall) {
  sim.clearCallLog();
  EXPECT_FALSE(channel(nullptr));
  EXPECT_FALSE(server(nullptr));
  EXPECT_EQ(sim.callLog(), "");
}

}  // namespace

}  // namespace Murmurel::test
