// The poll's first three lines, the counts and the disconnected view.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "tests/teamspeak/poll_fixture.h"

namespace Murmurel::test {

namespace {

// One flags word and the first line it must give. The cases fix the ranking: a plain 0x01 shows
// Channel Commander, 0x41 shows Recording instead, 0x50 shows Mic Muted over Recording, and 0x79,
// which carries 0x40, 0x20, 0x10 and 0x01 besides 0x08, still shows Away.
struct FlagsCase {
  int32_t flags;
  const char16_t* status;
};

class PollStatusFlags : public PollFixture, public testing::WithParamInterface<FlagsCase> {};

// The flags go in before the only poll, and the setter's result is asserted, since a refused
// change would leave the rows that expect the server name passing for nothing.
TEST_P(PollStatusFlags, LaterRulesWin) {
  ASSERT_EQ(sim.setFlags(user(), GetParam().flags), 0);
  pollOnce();
  ASSERT_TRUE(info.connected);
  EXPECT_EQ(info.statusLine, GetParam().status);
}

// 0x02 and 0x04 alone leave the server name standing, so those bits have no text of their own.
// 0x30 has a joint text for both mute bits, and 0x31 shows that it also outranks 0x01.
INSTANTIATE_TEST_SUITE_P(
    Flags, PollStatusFlags,
    testing::Values(FlagsCase{0x00, u"Murmurel Test Server"}, FlagsCase{0x30, u"Mic/Output Muted"},
                    FlagsCase{0x31, u"Mic/Output Muted"}, FlagsCase{0x09, u"Away"},
                    FlagsCase{0x41, u"Recording"}, FlagsCase{0x02, u"Murmurel Test Server"},
                    FlagsCase{0x04, u"Murmurel Test Server"}, FlagsCase{0x01, u"Channel Commander"},
                    FlagsCase{0x50, u"Mic Muted"}, FlagsCase{0x21, u"Output Muted"},
                    FlagsCase{0x79, u"Away"}));

// 0x18 sets 0x08 and 0x10 together, and speaking outranks both. The user's own voice reaches only
// the status line: it is neither counted nor entered in the list.
TEST_F(PollFixture, TheUserSpeakingWhileMutedAndAwayIsSpeaking) {
  sim.setFlags(user(), 0x18);
  sim.setSpeaking(user(), true);
  pollOnce();
  EXPECT_TRUE(info.connected);
  EXPECT_EQ(info.statusLine, u"Speaking");
  EXPECT_EQ(info.speakerCount, 0);
  EXPECT_TRUE(speakers.empty());
  EXPECT_EQ(info.speakersLine, u"");
}

// Three ids are speaking but the count is 2, because the user is left out even when his id stands
// between the others. Bob is heard from channel 2, so speakers are not filtered by channel.
TEST_F(PollFixture, OtherSpeakersAreCountedAndListedInAnswerOrder) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 2);
  sim.setSpeaking(2, true);
  sim.setSpeaking(user(), true);
  sim.setSpeaking(3, true);
  pollOnce();
  EXPECT_EQ(info.speakerCount, 2);
  EXPECT_EQ(info.statusLine, u"Speaking");
  // The stand-in answers in order of joining; each refresh goes in front.
  EXPECT_EQ(info.speakersLine, u"Bob, Alice");
  EXPECT_EQ(info.ownName, u"Me");
}

// Me, Alice and Bob are in channel 1, which makes 3. Carol is in channel 2 and must not be
// counted.
TEST_F(PollFixture, ChannelLineCountsTheUserToo) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 1);
  sim.addPlayer(4, "Carol", 2);
  pollOnce();
  EXPECT_EQ(info.channelLine, u"Lobby (3)");
  EXPECT_EQ(info.statusLine, u"Murmurel Test Server");
  EXPECT_EQ(info.connectionText, u"Connected");
}

// Ids 2 to 12 are eleven players, and the user makes twelve. They all sit in channel 2, so the
// channel line stays at 1. The count is appended to whatever status won, here Away, and not just
// to a server name.
TEST_F(PollFixture, ServerCountFollowsTheStatusOnlyWhileTracking) {
  for (int32_t id = 2; id <= 12; ++id) sim.addPlayer(id, "P" + std::to_string(id), 2);
  sim.setFlags(user(), 0x08);
  pollOnce();
  EXPECT_EQ(info.statusLine, u"Away");
  link->settings.trackServerUsers = true;
  pollOnce();
  EXPECT_EQ(info.statusLine, u"Away (12)");
  EXPECT_EQ(info.channelLine, u"Lobby (1)");
}

TEST_F(PollFixture, AFailedServerQueryOnlyLeavesConnectedInPlaceOfTheName) {
  // Only the next call of this one query fails. The server name is a detail of the first line, so
  // its loss must not turn the poll into a disconnected one or keep the channel line from being
  // built.
  sim.failNext("tsrGetServerInfo", 1, -5, "ERROR -5 injected fault");
  pollOnce();
  EXPECT_TRUE(info.connected);
  EXPECT_EQ(info.statusLine, u"Connected");
  EXPECT_EQ(info.channelLine, u"Lobby (1)");
}

struct DownCase {
  int32_t state;
  const char16_t* text;
};

class PollWhileDown : public PollFixture, public testing::WithParamInterface<DownCase> {};

// Two connected polls come first, because a join is found by comparing with the roster of the poll
// before: Alice is there from the start and gives no event, Bob arrives between the polls and
// gives "+Bob".
TEST_P(PollWhileDown, ShowsTheConnectionTextAndClearsLinesTwoToFour) {
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  pollOnce();
  sim.addPlayer(3, "Bob", 1);
  pollOnce();
  ASSERT_EQ(info.eventsLine, u"+Bob");
  ASSERT_EQ(info.speakersLine, u"Alice");

  sim.setState(static_cast<Murmurel::sim::control::state>(GetParam().state));
  pollOnce();
  EXPECT_FALSE(info.connected);
  EXPECT_EQ(info.connectionText, GetParam().text);
  EXPECT_EQ(info.speakerCount, 0);
  EXPECT_EQ(info.channelLine, u"");
  EXPECT_EQ(info.speakersLine, u"");
  EXPECT_EQ(info.eventsLine, u"");
  // The own name is kept from the last connected poll, unlike lines two to four.
  EXPECT_EQ(info.ownName, u"Me");
  // The lists keep ageing; nothing is cleared.
  ASSERT_EQ(speakers.size(), 1u);
  // Age 1 means that the poll aged the entry once and, with no speakers answered, did not refresh
  // it.
  EXPECT_EQ(speakers.at(0).age, 1);
  EXPECT_EQ(channelEvents.at(0).age, 1);
  // With no roster handed on, the next connected poll has nothing old to compare with.
  EXPECT_EQ(link->prevChannelRoster, nullptr);
}

INSTANTIATE_TEST_SUITE_P(States, PollWhileDown,
                         testing::Values(DownCase{0, u"TS Not Running"},
                                         DownCase{1, u"Disconnected"}));

// The text the library gives for the error is passed on word for word as the connection text.
TEST_F(PollFixture, ALibraryErrorTextOfItsOwnIsShownAsItIs) {
  sim.failNext("tsrGetSpeakers", 1, -7, "ERROR -7 busy");
  pollOnce();
  EXPECT_FALSE(info.connected);
  EXPECT_EQ(info.connectionText, u"ERROR -7 busy");
}

// The poll does not stop at the first failed query: Alice is still asked for and put in the list,
// though the view is the disconnected one and her line stays empty.
TEST_F(PollFixture, FailedUserQueryStillLooksAtTheSpeakers) {
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  sim.failNext("tsrGetUserInfo", 1, -5, "ERROR -5 injected fault");
  pollOnce();
  EXPECT_FALSE(info.connected);
  EXPECT_EQ(info.speakersLine, u"");
  ASSERT_EQ(speakers.size(), 1u);
  EXPECT_EQ(speakers.at(0).name, u"Alice");
  // No roster was built, so none is handed on.
  EXPECT_EQ(link->prevChannelRoster, nullptr);
  EXPECT_EQ(sim.callCount("tsrGetChannelInfoByID"), 0);
}

TEST_F(PollFixture, ASpeakerWhoLeftBeforeThePlayerQueryShowsTheDisconnectedView) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 1);
  sim.setSpeaking(2, true);
  sim.setSpeaking(3, true);
  // Alice's id is still in the speakers answer, but she is gone when her record is asked for.
  sim.leaveAfterSpeakers(2);
  pollOnce();
  EXPECT_FALSE(info.connected);
  EXPECT_EQ(info.speakerCount, 0);
  EXPECT_EQ(info.speakersLine, u"");
  // Bob's query came after the failed one and succeeded; the view still
  // shows why the poll is not connected.
  EXPECT_EQ(info.connectionText, u"ERROR -3 no such player");
  // The loop went on past the failed query.
  ASSERT_EQ(speakers.size(), 1u);
  EXPECT_EQ(speakers.at(0).name, u"Bob");
  pollOnce();
  EXPECT_TRUE(info.connected);
  // The next poll recovers by itself; Bob and the user remain in the channel, hence 2.
  EXPECT_EQ(info.channelLine, u"Lobby (2)");
}

TEST_F(PollFixture, ASpeakerIdThatNoPlayerHasShowsTheDisconnectedView) {
  sim.setSpeaking(4711, true);
  pollOnce();
  EXPECT_FALSE(info.connected);
  EXPECT_TRUE(speakers.empty());
}

// The setting filters the line and not the list. After the last poll Bob has aged too, so the line
// is empty while both entries are still held, ready to show again if the setting is turned back
// on.
TEST_F(PollFixture, WithoutAgedSpeakersOnlyThisPollsSpeakersAreListed) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 1);
  sim.setSpeaking(2, true);
  pollOnce();
  sim.setSpeaking(2, false);
  sim.setSpeaking(3, true);
  pollOnce();
  EXPECT_EQ(info.speakersLine, u"Bob, (Alice)");
  link->settings.showAgedSpeakers = false;
  pollOnce();
  EXPECT_EQ(info.speakersLine, u"Bob");
  sim.setSpeaking(3, false);
  pollOnce();
  EXPECT_EQ(info.speakersLine, u"");
  EXPECT_EQ(speakers.size(), 2u);
}

// The age is 0 in the poll where he last spoke and grows by one per poll. At 40 he is still
// listed, in brackets; the poll after that drops him from the list.
TEST_F(PollFixture, ASpeakerStaysListedForFortyPollsAfterTheLastOneHeSpoke) {
  sim.addPlayer(2, "Bob", 1);
  sim.setSpeaking(2, true);
  pollOnce();
  EXPECT_EQ(info.speakersLine, u"Bob");
  sim.setSpeaking(2, false);
  for (int n = 1; n <= 40; ++n) {
    pollOnce();
    ASSERT_EQ(info.speakersLine, u"(Bob)") << "poll N + " << n;
  }
  pollOnce();
  EXPECT_EQ(info.speakersLine, u"");
  EXPECT_TRUE(speakers.empty());
}

TEST_F(PollFixture, NamesFillingTheirFieldsAreCutThere) {
  // Five high bytes and thirty letters make 35 bytes, of which 30 fit: the five and 25 letters.
  // The expected text is cut in bytes first and converted afterwards, as the field limit applies
  // to bytes.
  const std::string channelName = "\x80\x81\x8d\x9f\xff" + std::string(30, 'c');
  sim.setServerName(std::string(40, 'S'));
  sim.setChannel(1, channelName, 0);
  sim.addPlayer(2, std::string(30, 'a'), 1);
  sim.setSpeaking(2, true);
  pollOnce();
  EXPECT_TRUE(info.connected);
  EXPECT_EQ(info.statusLine, std::u16string(30, u'S'));
  EXPECT_EQ(info.channelLine, platform::AnsiToUtf16(channelName.substr(0, 30)) + u" (2)");
  EXPECT_EQ(info.speakersLine, std::u16string(30, u'a'));
}

TEST_F(PollFixture, SpeakerCountsBeyondTheCapacityAreHeldToIt) {
  for (int32_t id = 2; id <= 301; ++id) {
    sim.addPlayer(id, "P" + std::to_string(id), 2);
    sim.setSpeaking(id, true);
  }
  // 300 players speak and 100000 are claimed, but only 256 ids are taken, 2 to 257. P257 is
  // refreshed last and so stands in front of the list.
  sim.overrideCount("tsrGetSpeakers", 100000);
  pollOnce();
  EXPECT_TRUE(info.connected);
  EXPECT_EQ(info.speakerCount, 256);
  // The list keeps only the speakers line 3 can show.
  EXPECT_EQ(speakers.size(), 128u);
  // A negative count is taken as no speakers and not as a failure. The entries of the poll before
  // only age, so P257 is still in front, now in brackets.
  sim.overrideCount("tsrGetSpeakers", -5);
  pollOnce();
  EXPECT_TRUE(info.connected);
  EXPECT_EQ(info.speakerCount, 0);
  EXPECT_EQ(info.speakersLine.substr(0, 7), u"(P257),");
}

}  // namespace

}  // namespace Murmurel::test
