// The TeamSpeak stand-in, driven through the real binding: what the tests
// of the link and the poll rely on it to do.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/library.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/remote_records.h"

namespace Murmurel::test {

namespace {

std::string lastError() {
  std::array<char, kErrorTextSize> text{};
  tsrGetLastError(text.data(), static_cast<int32_t>(text.size()));
  return std::string(text.data());
}

class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.loaded());
    ASSERT_EQ(bindRemote(), 0);
    sim.reset();
  }
  void TearDown() override { unbindRemote(); }

  // One poll's speakers answer; the ids, or nothing when the call failed.
  bool speakers(std::vector<int32_t>& ids) {
    // The count goes in as the buffer's capacity and comes back as whatever the client reports,
    // which may be larger. Clamping it keeps the copy inside the buffer. Each call also moves the
    // scenario on by one poll.
    std::array<int32_t, kRemoteCapacity> buffer{};
    int32_t count = kRemoteCapacity;
    if (tsrGetSpeakers(buffer.data(), &count) != 0) return false;
    ids.assign(buffer.begin(), buffer.begin() + clampCount(count, kRemoteCapacity));
    return true;
  }
  // For tests that expect the call to succeed: a failure is recorded and an empty list returned.
  std::vector<int32_t> speakers() {
    std::vector<int32_t> ids;
    EXPECT_TRUE(speakers(ids));
    return ids;
  }

  Murmurel::sim::control sim;
};

TEST_F(StandIn, StatesGiveTheirErrorTexts) {
  userInfoBuffer user{};
  EXPECT_EQ(tsrGetUserInfo(user), 0);
  sim.setState(Murmurel::sim::control::notConnected);
  EXPECT_NE(tsrGetUserInfo(user), 0);
  EXPECT_EQ(lastError().find("ERROR -1 "), 0u);
  sim.setState(Murmurel::sim::control::notRunning);
  std::vector<int32_t> ids;
  EXPECT_FALSE(speakers(ids));
  EXPECT_EQ(lastError().find("ERROR -1000 "), 0u);
}

TEST_F(StandIn, ScenarioTimelineRunsPollByPollAndRepeats) {
  // The round is four polls long, so poll 5 is its first again and poll 6 its second, where 7
  // speaks once more. The world is not reset between rounds: the user, never switched off, is
  // still speaking in polls 5 and 6.
  ASSERT_EQ(sim.loadScenarioText("join 7 Alice channel 1\n"
                                 "at 2 speak 7 on\n"
                                 "+1 speak 7 off\n"
                                 "   speak user on   # same poll\n"
                                 "repeat 4\n"),
            "");
  std::vector<std::vector<int32_t>> seen;
  for (int poll = 1; poll <= 6; ++poll) seen.push_back(speakers());
  const int32_t user = sim.userId();
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{}, {7}, {user}, {user}, {user}, {user, 7}}));
  EXPECT_EQ(sim.pollCount(), 6);
}

TEST_F(StandIn, ScenarioErrorsNameTheLineAndChangeNothing) {
  // The first line is valid and would rename the server. The name check at the end shows that it
  // was not applied, since a later line was refused.
  EXPECT_EQ(sim.loadScenarioText("server X\nat 3 jion 5 Bob channel 1\n"),
            "line 2: unknown command 'jion'");
  // An event at poll 9 could never come in a round of 5, and the error names the repeat line, not
  // the event's.
  EXPECT_EQ(sim.loadScenarioText("at 9 speak 1 on\nrepeat 5\n").find("line 2: "), 0u);
  EXPECT_EQ(sim.loadScenarioText("fail tsrNoSuchCall\n"),
            "line 1: unknown entry point 'tsrNoSuchCall'");
  EXPECT_EQ(sim.loadScenarioText("server \"unclosed\n"),
            "line 1: quoted word without its closing quote");
  serverInfoBuffer server{};
  ASSERT_EQ(tsrGetServerInfo(server), 0);
  EXPECT_EQ(decodeServerName(server), u"Murmurel Test Server");
}

TEST_F(StandIn, LateLeaverIsASpeakerButNoLongerAPlayer) {
  sim.addPlayer(7, "Alice", 1);
  sim.setSpeaking(7, true);
  sim.setSpeaking(99, true);  // a speaker id that no player has
  // The leave waits for the next speakers answer: that one still lists 7, and the lookup right
  // after it already fails. By the following answer 7 is gone, while 99, which never was a player,
  // stays.
  sim.leaveAfterSpeakers(7);
  EXPECT_EQ(speakers(), (std::vector<int32_t>{7, 99}));
  playerRecordBuffer record{};
  EXPECT_NE(tsrGetPlayerInfoByID(7, record), 0);
  EXPECT_NE(tsrGetPlayerInfoByID(99, record), 0);
  EXPECT_EQ(speakers(), (std::vector<int32_t>{99}));
}

TEST_F(StandIn, ListsStopAtTheCapacityWhateverCountIsReported) {
  for (int32_t id = 2; id <= 300; ++id) sim.addPlayer(id, "P" + std::to_string(id), 1);
  // A repeated id adds another record instead of replacing the first: ids 2 to 300 are 299
  // players, and with the user and this one the channel holds 301.
  sim.addPlayer(5, "Duplicate", 1);
  // One record more than the capacity, to see that it stays untouched.
  std::vector<uint8_t> players((kRemoteCapacity + 1) * kPlayerRecordSize, 0xAB);
  int32_t count = kRemoteCapacity;
  ASSERT_EQ(tsrGetPlayers(players.data(), &count), 0);
  EXPECT_EQ(count, kRemoteCapacity);
  // Only the reported number changes. The records written still stop at the capacity, which the
  // marker bytes behind it prove.
  sim.overrideCount("tsrGetPlayers", 100000);
  count = kRemoteCapacity;
  ASSERT_EQ(tsrGetPlayers(players.data(), &count), 0);
  EXPECT_EQ(count, 100000);
  for (std::size_t i = kRemoteCapacity * kPlayerRecordSize; i < players.size(); ++i) {
    ASSERT_EQ(players[i], 0xAB) << i;
  }
  channelRecordBuffer channel{};
  // Room for three members limits the list, not the channel record, whose own player count still
  // tells all 301.
  count = 3;
  ASSERT_EQ(tsrGetChannelInfoByID(1, channel, players.data(), &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(readInt32(channel.data() + 8), 301);  // the channel's player count
}

TEST_F(StandIn, PlannedFailuresHitTheNamedEntryPointTheGivenTimes) {
  // Two failures with result -7 and this text, for this entry point alone: the user query still
  // succeeds, and the third server query is answered normally.
  sim.failNext("tsrGetServerInfo", 2, -7, "ERROR -1 twice");
  serverInfoBuffer server{};
  userInfoBuffer user{};
  EXPECT_EQ(tsrGetUserInfo(user), 0);
  EXPECT_EQ(tsrGetServerInfo(server), -7);
  EXPECT_EQ(lastError(), "ERROR -1 twice");
  EXPECT_EQ(tsrGetServerInfo(server), -7);
  EXPECT_EQ(tsrGetServerInfo(server), 0);
  // Failed calls count and are logged like the others, and so is the one error text query made
  // between them.
  EXPECT_EQ(sim.callCount("tsrGetServerInfo"), 3);
  EXPECT_EQ(sim.callLog(),
            "tsrGetUserInfo\ntsrGetServerInfo\ntsrGetLastError\n"
            "tsrGetServerInfo\ntsrGetServerInfo\n");
}

TEST_F(StandIn, SetPlayerFlagsChangesTheUsersFlags) {
  ASSERT_EQ(tsrSetPlayerFlags(0x28), 0);
  EXPECT_EQ(sim.lastFlagsWritten(), 0x28);
  userInfoBuffer user{};
  ASSERT_EQ(tsrGetUserInfo(user), 0);
  EXPECT_EQ(decodeUserInfo(user).player.playerFlags, 0x28);
}

TEST_F(StandIn, UnterminatedErrorFillsTheWholeBuffer) {
  sim.setUnterminatedError(true);
  sim.setState(Murmurel::sim::control::notRunning);
  serverInfoBuffer server{};
  EXPECT_NE(tsrGetServerInfo(server), 0);
  // Read with its full length and not through lastError, which needs a terminating zero: the 16
  // characters take up the whole buffer and leave no room for one.
  std::array<char, 16> text;
  text.fill('\0');
  tsrGetLastError(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(text.data(), text.size()), "ERROR -1000 clie");
}

// The random mode: the same seed gives the same answers, and no answer
// ever writes outside the caller's buffers.
TEST_F(StandIn, RandomModeIsReproducibleAndStaysInItsBuffers) {
  auto run = [this](uint32_t seed) {
    // Without the reset the second run would start from the world the first one left, and the same
    // seed could give another trace.
    sim.reset();
    sim.startRandom(seed);
    std::string trace;
    for (int poll = 0; poll < 1500; ++poll) {
      std::vector<int32_t> ids;
      bool ok = speakers(ids);
      std::vector<uint8_t> players((kRemoteCapacity + 1) * kPlayerRecordSize, 0xAB);
      int32_t count = kRemoteCapacity;
      int32_t result = tsrGetPlayers(players.data(), &count);
      for (std::size_t i = kRemoteCapacity * kPlayerRecordSize; i < players.size(); ++i) {
        // Reported without ASSERT, which cannot return from a lambda that gives back a string.
        if (players[i] != 0xAB) ADD_FAILURE() << "written past the capacity";
      }
      // One entry per poll: whether the speakers call succeeded, how many ids it gave, then the
      // result and reported count of the players call.
      trace += std::to_string(ok) + ":" + std::to_string(ids.size()) + ":" +
               std::to_string(result) + ":" + std::to_string(count) + " ";
    }
    return trace;
  };
  std::string first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
}

// The demo's way in: the scenario named in the environment is loaded when
// the library is loaded. No test keeps the library loaded between tests, so
// binding here loads it afresh.
TEST(StandInEnvironment, ScenarioNamedInTheEnvironmentDrivesTheClient) {
  std::string folder = platform::ProgramDirectory();
  // The program folder ends with its separator, so its last character serves as the separator here
  // too.
  std::string path = folder + "scenarios" + folder.back() + "demo.txt";
  // Has to be set before binding, because the scenario is read while the library loads.
  ASSERT_TRUE(platform::SetEnvironmentValue("MURMUREL_TS_SCENARIO", path));
  ASSERT_EQ(bindRemote(), 0);
  serverInfoBuffer server{};
  EXPECT_EQ(tsrGetServerInfo(server), 0);
  EXPECT_EQ(decodeServerName(server), u"Murmurel Demo Server");
  userInfoBuffer user{};
  EXPECT_EQ(tsrGetUserInfo(user), 0);
  EXPECT_EQ(decodeUserInfo(user).channel.channelName, u"Raid Night");
  EXPECT_EQ(unbindRemote(), 0);

  // One that cannot be loaded makes every call fail with the reason.
  ASSERT_TRUE(platform::SetEnvironmentValue("MURMUREL_TS_SCENARIO", path + ".gone"));
  // Binding succeeds even though the scenario is missing. The failure shows in the calls made
  // afterwards, and its reason in their error text.
  ASSERT_EQ(bindRemote(), 0);
  EXPECT_NE(tsrGetServerInfo(server), 0);
  EXPECT_EQ(lastError(), "scenario " + path + ".gone: cannot be read");
  EXPECT_EQ(unbindRemote(), 0);
  // Taken out again so that tests binding later in this process do not pick up the missing
  // scenario.
  platform::SetEnvironmentValue("MURMUREL_TS_SCENARIO", std::nullopt);
}

}  // namespace

}  // namespace Murmurel::test
