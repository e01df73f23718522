#include "teamspeak/clients/ts2/ts2_rosters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/teamspeak/poll_fixture.h"
#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

using Murmurel::playerRoster;

class RosterBuilders : public PollFixture {
 protected:
  bool channel(playerRoster* roster) {
    return Murmurel::buildChannelRoster(ts2(), 1, roster, link->settings.showUserPerms, status);
  }
  bool server(playerRoster* roster) {
    return Murmurel::buildServerRoster(ts2(), roster, link->settings.showUserPerms, status);
  }
  Murmurel::ts2Client& ts2() { return dynamic_cast<Murmurel::ts2Client&>(link->client()); }
  // What the last builder call said, as line 1 would show it.
  std::u16string textNow() const { return std::u16string(status.text()); }
  Murmurel::connectionStatus status;
};

TEST_F(RosterBuilders, ChannelRosterHoldsThatChannelOnly) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 2);
  playerRoster roster;
  roster.append(99) = u"stale";
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(textNow(), u"Connected");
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
  // -8 has the 0x08 bit set as well, yet gives no suffix: the server privileges must be above zero
  // before their bits count.
  sim.setPrivileges(4, 0x01, -8);
  playerRoster roster;

  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Alice"}, {3, u"Bob"}, {4, u"Carl"}}));

  link->settings.showUserPerms = true;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Alice(R CA)"}, {3, u"Bob"}, {4, u"Carl"}}));
  ASSERT_TRUE(server(&roster));
  // The server roster shows the server part only. The CA that came from the channel privileges
  // belongs to the channel roster.
  EXPECT_EQ(nameOf(roster, 2), u"Alice(R)");
}

TEST_F(RosterBuilders, ALaterRecordOfAnIdWins) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(2, "Zoe", 1);
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Zoe"}}));
}

// The channel's members come from the records the roster is built from:
// each id once (its later record), the nickname without the suffix the
// roster's name has, the record's flags, speaking when the id is among the
// speakers' ids; another channel's players are not among them.
TEST_F(RosterBuilders, MembersComeFromTheSameRecordsWithoutASuffix) {
  link->settings.showUserPerms = true;
  sim.addPlayer(9, "Ivy", 1);
  sim.setPrivileges(9, 0x01, 0x08);
  sim.setFlags(9, 0x10 | 0x08);
  sim.addPlayer(4, "Dan", 1);
  sim.addPlayer(4, "Dora", 1);
  sim.addPlayer(3, "Zed", 2);
  sim.setFlags(1, 0x20);
  playerRoster roster;
  Murmurel::memberList members;
  members.append().name = u"stale";
  const int32_t speakerIds[] = {4, 77, 1};
  Murmurel::ts2MemberRequest request;
  request.members = &members;
  request.ownId = 1;
  request.speakerIds = speakerIds;
  request.speakerCount = 3;
  ASSERT_TRUE(Murmurel::buildChannelRoster(ts2(), 1, &roster, true, status, request));
  std::vector<std::string> seen;
  for (size_t i = 0; i < members.size(); ++i) {
    const Murmurel::channelMember& m = members[i];
    seen.push_back(std::to_string(m.id) + " " + std::string(m.name.begin(), m.name.end()) +
                   (m.self ? " self" : "") + (m.speaking ? " speaking" : "") +
                   (m.micMuted ? " mic" : "") + (m.speakerMuted ? " sound" : "") +
                   (m.away ? " away" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Me self speaking sound", "4 Dora speaking",
                                            "9 Ivy mic away"}));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {4, u"Dora"}, {9, u"Ivy(R CA)"}}));
  // Without the request the members stay as they were.
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(members.size(), 3u);
}

// The library's order is its own; the roster is in id order either way.
TEST_F(RosterBuilders, RecordsInAnyOrderGiveTheRosterInIdOrder) {
  sim.addPlayer(9, "Ivy", 1);
  sim.addPlayer(4, "Dan", 1);
  // Ids are compared as signed numbers, so -2 comes before 1. The repeated 4 also arrives apart
  // from its first record, so duplicates are found even when they are not neighbours.
  sim.addPlayer(-2, "Neg", 1);
  sim.addPlayer(4, "Dora", 1);
  sim.addPlayer(7, "Gus", 1);
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{-2, u"Neg"}, {1, u"Me"}, {4, u"Dora"}, {7, u"Gus"}, {9, u"Ivy"}}));
  std::vector<int32_t> order;
  for (const Murmurel::rosterEntry& entry : roster) order.push_back(entry.id);
  EXPECT_EQ(order, (std::vector<int32_t>{-2, 1, 4, 7, 9}));
}

// Each build writes into the slots and the receive buffer of the last one:
// shorter names, fewer players and a count larger than the records written
// must show nothing of an earlier answer.
TEST_F(RosterBuilders, ARebuildShowsNothingOfTheLastAnswer) {
  link->settings.showUserPerms = true;
  for (int32_t id = 2; id <= 6; ++id) {
    sim.addPlayer(id, "A rather long nickname " + std::to_string(id), 1);
    sim.setPrivileges(id, 0x01, 0x08);
  }
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  ASSERT_EQ(nameOf(roster, 3), u"A rather long nickname 3(R CA)");

  sim.renamePlayer(3, "Bo");
  sim.setPrivileges(3, 0, 0);
  for (int32_t id = 4; id <= 6; ++id) sim.removePlayer(id);
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{1, u"Me"}, {2, u"A rather long nickname 2(R CA)"}, {3, u"Bo"}}));

  // Three records written, six claimed: the other three read as zeros (id
  // 0, no name), on both queries.
  sim.overrideCount("tsrGetChannelInfoByID", 6);
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{0, u""}, {1, u"Me"}, {2, u"A rather long nickname 2(R CA)"}, {3, u"Bo"}}));
  // A plain build goes first, so the inflated count that follows meets a roster already filled by
  // the same query. The three zero records share id 0 and therefore leave a single empty entry.
  ASSERT_TRUE(server(&roster));
  sim.overrideCount("tsrGetPlayers", 6);
  ASSERT_TRUE(server(&roster));
  EXPECT_EQ(pairsOf(roster),
            (Pairs{{0, u""}, {1, u"Me"}, {2, u"A rather long nickname 2(R)"}, {3, u"Bo"}}));
}

// No players is a valid answer: the result is true, and the stale entry still has to go.
TEST_F(RosterBuilders, CountZeroGivesAnEmptyRosterAndTrue) {
  sim.addPlayer(2, "Alice", 1);
  sim.overrideCount("tsrGetChannelInfoByID", 0);
  sim.overrideCount("tsrGetPlayers", 0);
  playerRoster roster;
  roster.append(5) = u"stale";
  EXPECT_TRUE(channel(&roster));
  EXPECT_TRUE(roster.empty());
  roster.append(5) = u"stale";
  EXPECT_TRUE(server(&roster));
  EXPECT_TRUE(roster.empty());
}

TEST_F(RosterBuilders, CountsOutsideTheCapacityAreHeldToIt) {
  // 299 players and the user are 300 in the channel, more than the 256 a roster takes. Too large a
  // count is cut to that, and -1 is read as none, with success in both cases.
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
  // The single byte E9 becomes the one character U+00E9, so names are converted from the ANSI code
  // page and not taken as UTF-8.
  sim.addPlayer(3, "Caf\xe9", 1);
  playerRoster roster;
  ASSERT_TRUE(channel(&roster));
  EXPECT_EQ(nameOf(roster, 2), std::u16string(30, u'x'));
  EXPECT_EQ(nameOf(roster, 3), u"Caf\u00e9");
}

TEST_F(RosterBuilders, AFailedCallLeavesTheRosterEmptyAndTheReasonInText) {
  playerRoster roster;
  roster.append(5) = u"stale";
  sim.failNext("tsrGetChannelInfoByID", 1, -5, "ERROR -5 injected fault");
  EXPECT_FALSE(channel(&roster));
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(textNow(), u"ERROR -5 injected fault");
  roster.append(5) = u"stale";
  sim.setState(Murmurel::sim::control::notRunning);
  EXPECT_FALSE(server(&roster));
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(textNow(), u"TS Not Running");
}

TEST_F(RosterBuilders, AnAbsentRosterIsFalseWithoutACall) {
  // Setting up the fixture may have made calls of its own, so the log is emptied to show only what
  // the two builders do.
  sim.clearCallLog();
  EXPECT_FALSE(channel(nullptr));
  EXPECT_FALSE(server(nullptr));
  EXPECT_EQ(sim.callLog(), "");
}

}  // namespace

}  // namespace Murmurel::test
