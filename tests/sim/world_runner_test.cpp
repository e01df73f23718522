// The shared world runner, as every face of the simulator drives it: one
// advancePoll() per poll the face counts, finishPoll() after its answer.
#include <gtest/gtest.h>

#include <string>

#include "sim/world/world_runner.h"

namespace Murmurel::test {
namespace {

using Murmurel::sim::simWorldRunner;

bool has(const simWorldRunner& runner, int32_t id) {
  return runner.world.findPlayer(id) != nullptr;
}

TEST(WorldRunner, TimelineStepsRunAtTheirPollAndRepeat) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("join 7 Alice channel 1\n"
                                  "at 2 join 8 Bob channel 1\n"
                                  "+1 leave 8\n"
                                  "repeat 4\n",
                                  error))
      << error;
  // The setup ran at load; the timeline waits for the polls.
  EXPECT_TRUE(has(runner, 7));
  EXPECT_EQ(runner.polls(), 0);
  const bool expectedBob[] = {false, true, false, false, false, true, false, false, false};
  for (bool bob : expectedBob) {
    runner.advancePoll();
    runner.finishPoll();
    EXPECT_EQ(has(runner, 8), bob) << "after poll " << runner.polls();
  }
  EXPECT_TRUE(has(runner, 7));
}

TEST(WorldRunner, LateLeavesWaitForTheEndOfThePoll) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("join 7 Alice channel 1\nat 1 leave 7 late\n", error)) << error;
  runner.advancePoll();
  EXPECT_TRUE(has(runner, 7)) << "gone before the poll's answer";
  runner.finishPoll();
  EXPECT_FALSE(has(runner, 7));
  EXPECT_TRUE(runner.faults.lateLeaves.empty());
}

TEST(WorldRunner, AScenarioThatDoesNotParseChangesNothing) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("server Kept\nat 1 join 7 Alice channel 1\n", error));
  runner.advancePoll();
  EXPECT_FALSE(runner.loadScenario("server Lost\njoin 8 Bob\n", error));
  EXPECT_EQ(error, "line 2: expected 'channel'");
  EXPECT_EQ(runner.world.serverName, "Kept");
  EXPECT_TRUE(has(runner, 7));
  EXPECT_EQ(runner.polls(), 1);
}

TEST(WorldRunner, RandomModeIsTheSameSequenceForTheSameSeed) {
  simWorldRunner a;
  simWorldRunner b;
  a.startRandom(42);
  b.startRandom(42);
  for (int poll = 0; poll < 200; ++poll) {
    a.advancePoll();
    a.finishPoll();
    b.advancePoll();
    b.finishPoll();
  }
  ASSERT_EQ(a.world.players.size(), b.world.players.size());
  for (std::size_t i = 0; i < a.world.players.size(); ++i) {
    EXPECT_EQ(a.world.players[i].id, b.world.players[i].id);
    EXPECT_EQ(a.world.players[i].name, b.world.players[i].name);
    EXPECT_EQ(a.world.players[i].channelId, b.world.players[i].channelId);
  }
  EXPECT_GT(a.world.players.size(), 1u) << "the random mode changed nothing";
}

}  // namespace
}  // namespace Murmurel::test
