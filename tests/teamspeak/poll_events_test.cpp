// The poll's events line: joins and leaves in the channel and on the server.
#include <gtest/gtest.h>

#include <string>

#include "tests/teamspeak/poll_fixture.h"
#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

// Events arise from the difference between two polls, so each test changes the simulated server
// through sim between calls of pollOnce() and then reads info, the event lists and the rosters
// kept in link.
class PollEvents : public PollFixture {};

TEST_F(PollEvents, TheFirstPollRecordsNoJoinsAndTheNextOneDoes) {
  sim.addPlayer(2, "Alice", 1);
  // There is no earlier roster to compare with, so Alice, who was already there, is not reported.
  // diffRosters without a previous roster would list her, so the poll has to leave that out.
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  EXPECT_TRUE(channelEvents.empty());
  sim.addPlayer(3, "Bob", 1);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Bob");
}

TEST_F(PollEvents, TheFirstPollInAnotherChannelRecordsNothing) {
  sim.setChannel(2, "Quiet Room", 0);
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.addPlayer(3, "Bob", 1);
  pollOnce();
  ASSERT_EQ(info.eventsLine, u"+Bob");

  // Carol and the user arrive in channel 2 within the same poll. Comparing the rosters of two
  // different channels would report false joins and leaves, so this poll records nothing and
  // leaves the events line empty.
  sim.addPlayer(4, "Carol", 2);
  sim.movePlayer(user(), 2);
  pollOnce();
  EXPECT_EQ(info.channelLine, u"Quiet Room (2)");
  EXPECT_EQ(info.eventsLine, u"");
  EXPECT_EQ(channelEvents.size(), 1u);  // +Bob, not shown in this poll

  sim.addPlayer(5, "Dan", 2);
  // Now both rosters are of channel 2: Dan is a true join, and the +Bob kept from the old channel
  // shows again behind him.
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Dan, +Bob");
}

TEST_F(PollEvents, ChannelAndServerEventsShareTheLine) {
  link->settings.trackServerUsers = true;
  sim.addPlayer(2, "Alice", 2);
  pollOnce();
  // Alice was already on the server, so her move is a join for the channel only. Carol is new on
  // the server but in the other channel, so she appears only in angle brackets.
  sim.movePlayer(2, 1);
  sim.addPlayer(3, "Carol", 2);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice, <+Carol>");
  EXPECT_EQ(info.statusLine, u"Murmurel Test Server (3)");
}

TEST_F(PollEvents, ServerEventsAloneStandWithoutAComma) {
  link->settings.trackServerUsers = true;
  pollOnce();
  sim.addPlayer(3, "Carol", 2);
  pollOnce();
  // The ", " between the two parts is written only when both have text.
  EXPECT_EQ(info.eventsLine, u"<+Carol>");
}

TEST_F(PollEvents, WithoutTrackingServerEventsAreNeitherFilledNorAged) {
  // An entry placed by hand: its age of 5 must survive both polls, which shows that the server
  // list is not aged while tracking is off. The player list is not even requested then.
  serverEvents.insertFront({u"+Old", 5});
  pollOnce();
  sim.addPlayer(3, "Carol", 2);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  ASSERT_EQ(serverEvents.size(), 1u);
  EXPECT_EQ(serverEvents.at(0).age, 5);
  EXPECT_EQ(sim.callCount("tsrGetPlayers"), 0);
}

TEST_F(PollEvents, AJoinAndALeaveOfOnePlayerAreBothListedTheLaterFirst) {
  pollOnce();
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.removePlayer(2);
  pollOnce();
  // The sign belongs to the entry's name, so the leave does not cancel the join.
  EXPECT_EQ(info.eventsLine, u"-Alice, +Alice");
}

TEST_F(PollEvents, AJoinAgainRefreshesTheListedJoin) {
  pollOnce();
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.addPlayer(3, "Bob", 1);
  pollOnce();
  sim.removePlayer(2);
  pollOnce();
  ASSERT_EQ(info.eventsLine, u"-Alice, +Bob, +Alice");
  // The returning +Alice moves from last place to the front with age 0; no fourth entry is added.
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice, -Alice, +Bob");
  EXPECT_EQ(channelEvents.at(0).age, 0);
}

TEST_F(PollEvents, ANewNameUnderTheSameIdIsNoEvent) {
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.renamePlayer(2, "Alicia");
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  // Nor is a leaver whose id another player takes before the next poll.
  sim.removePlayer(2);
  sim.addPlayer(2, "Bob", 1);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  // No event is listed, but the kept roster does take the new name.
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Bob");
}

// The rosters take turns (the one let go is filled again two polls on),
// and a name is made anew only when its record changed: a name the diff
// gave the older roster must not stand for the record it held before.
TEST_F(PollEvents, ANameChangedAndChangedBackReadsAsTheRecordSays) {
  link->settings.showUserPerms = true;
  link->settings.trackServerUsers = true;
  sim.addPlayer(2, "Alice", 1);
  // The channel set comes before the server set: 0x01 gives CA and 0x08 gives R, hence "(R CA)".
  sim.setPrivileges(2, 0x01, 0x08);
  pollOnce();
  sim.renamePlayer(2, "Alicia");
  pollOnce();
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Alicia(R CA)");
  sim.renamePlayer(2, "Alice");
  pollOnce();
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Alice(R CA)");
  // The server roster's suffix carries the server privileges only, so CA is missing here.
  EXPECT_EQ(nameOf(*link->prevServerRoster, 2), u"Alice(R)");
  sim.setPrivileges(2, 0x01, 0);
  // Two polls, so that both of the alternating rosters are filled from the changed record before
  // the name is read.
  pollOnce();
  pollOnce();
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Alice");
  link->settings.showUserPerms = false;
  sim.setPrivileges(2, 0x01, 0x08);
  // Again one poll for each roster: with the setting off, the new privileges must not bring a
  // suffix back in either.
  pollOnce();
  pollOnce();
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Alice");
  EXPECT_EQ(info.eventsLine, u"");
}

TEST_F(PollEvents, PrivilegeChangesAreNoEventsButNamesCarryTheSuffix) {
  link->settings.showUserPerms = true;
  link->settings.trackServerUsers = true;
  pollOnce();
  sim.addPlayer(2, "Alice", 1);
  sim.setPrivileges(2, 0x01, 0x08);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice(R CA), <+Alice(R)>");
  // The listed event keeps the suffix it was recorded with, and its age of 1 shows that it was not
  // refreshed; only the roster's name follows the change, to "(U R AO)".
  sim.setPrivileges(2, 0x04, 0x18);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice(R CA), <+Alice(R)>");
  EXPECT_EQ(channelEvents.at(0).age, 1);
  EXPECT_EQ(nameOf(*link->prevChannelRoster, 2), u"Alice(U R AO)");
}

TEST_F(PollEvents, AnEventStaysListedForTwoHundredPolls) {
  link->settings.trackServerUsers = true;
  pollOnce();
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  ASSERT_EQ(info.eventsLine, u"+Alice, <+Alice>");
  // The event has age 0 in the poll that records it and age n after n more. At 200 it is still
  // listed, and the poll after the loop takes it past the limit.
  for (int n = 1; n <= 200; ++n) {
    pollOnce();
    ASSERT_EQ(info.eventsLine, u"+Alice, <+Alice>") << "poll N + " << n;
  }
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  EXPECT_TRUE(channelEvents.empty());
  EXPECT_TRUE(serverEvents.empty());
}

TEST_F(PollEvents, AfterAFailedChannelRosterEveryoneJoins) {
  link->settings.trackServerUsers = true;
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.failNext("tsrGetChannelInfoByID", 1, -5, "ERROR -5 injected fault");
  pollOnce();
  EXPECT_FALSE(info.connected);
  // The server roster came after and succeeded; the reason stays shown.
  EXPECT_EQ(info.connectionText, u"ERROR -5 injected fault");
  ASSERT_NE(link->prevChannelRoster, nullptr);
  // The failed query leaves an empty roster, not a null one. The next poll therefore does compare,
  // and finds everyone in the channel new, the user included. The server roster was read
  // successfully, so no server joins follow.
  EXPECT_TRUE(link->prevChannelRoster->empty());
  EXPECT_EQ(link->prevServerRoster->count(), 2u);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice, +Me");
}

// The same, after polls that all read the same answer: a roster built from
// an answer and emptied by a failed query is not that answer's roster.
class PollEventsAfterSteadyPolls : public PollFixture, public ::testing::WithParamInterface<int> {};

// The failed poll must leave the roster empty even though the same answer was read just before.
// Then one poll reports everyone as joined, and the one after it adds nothing.
TEST_P(PollEventsAfterSteadyPolls, AfterAFailedChannelRosterEveryoneJoins) {
  sim.addPlayer(2, "Alice", 1);
  pollTimes(GetParam());
  sim.failNext("tsrGetChannelInfoByID", 1, -5, "ERROR -5 injected fault");
  pollOnce();
  EXPECT_TRUE(link->prevChannelRoster->empty());
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice, +Me");
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Alice, +Me");
  EXPECT_EQ(link->prevChannelRoster->count(), 2u);
}

// Even and odd counts, so that the failure meets either of the two rosters that take turns.
INSTANTIATE_TEST_SUITE_P(PollEvents, PollEventsAfterSteadyPolls, ::testing::Values(2, 3, 4));

TEST_F(PollEvents, AfterAPollWithoutRostersNoEventsAreRecorded) {
  sim.addPlayer(2, "Alice", 1);
  pollOnce();
  sim.setState(Murmurel::sim::control::notConnected);
  // A poll without a connection leaves no roster to compare with, unlike a failed query, which
  // leaves an empty one. Alice's leave in the meantime is thus not reported, and the next
  // connected poll acts like a first one.
  pollOnce();
  sim.setState(Murmurel::sim::control::connected);
  sim.removePlayer(2);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"");
  sim.addPlayer(3, "Bob", 1);
  pollOnce();
  EXPECT_EQ(info.eventsLine, u"+Bob");
}

TEST_F(PollEvents, RostersAreHandedOnAndNoCurrentOneOutlivesThePoll) {
  link->settings.trackServerUsers = true;
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 2);
  pollOnce();
  ASSERT_NE(link->prevChannelRoster, nullptr);
  // The user and Alice are in the channel; the server roster counts Bob in channel 2 as well.
  EXPECT_EQ(link->prevChannelRoster->count(), 2u);
  ASSERT_NE(link->prevServerRoster, nullptr);
  EXPECT_EQ(link->prevServerRoster->count(), 3u);
}

}  // namespace

}  // namespace Murmurel::test
