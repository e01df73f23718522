// The shared world runner, as every face of the simulator drives it: one
// advancePoll() per poll the face counts, finishPoll() after its answer.
#include <gtest/gtest.h>

#include <string>

#include "sim/world/world_runner.h"

namespace Murmurel::test {
namespace {

using Murmurel::sim::simWorld;
using Murmurel::sim::simWorldRunner;

// Looks only in runner.world, the first tab's world, so a player joined through 'on 2' is not
// found here.
bool has(const simWorldRunner& runner, int32_t id) {
  return runner.world.findPlayer(id) != nullptr;
}

// With 'at 2', '+1' and 'repeat 4', Bob joins at poll 2, leaves at poll 3, and the round starts
// over four polls later: in again at poll 6, out at poll 7. Nine polls stop just before a third
// join at poll 10.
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
  // Loading counts as no poll, so 'at 1' means the first advancePoll() after it.
  EXPECT_EQ(runner.polls(), 0);
  const bool expectedBob[] = {false, true, false, false, false, true, false, false, false};
  for (bool bob : expectedBob) {
    runner.advancePoll();
    runner.finishPoll();
    EXPECT_EQ(has(runner, 8), bob) << "after poll " << runner.polls();
  }
  // Alice came from the setup, and the repeated rounds leave her in place.
  EXPECT_TRUE(has(runner, 7));
}

// A late leave takes two steps: advancePoll() reaches the line but keeps the player for the
// answer, and finishPoll() removes her. A caller that skips finishPoll() would go on seeing her.
TEST(WorldRunner, LateLeavesWaitForTheEndOfThePoll) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("join 7 Alice channel 1\nat 1 leave 7 late\n", error)) << error;
  runner.advancePoll();
  EXPECT_TRUE(has(runner, 7)) << "gone before the poll's answer";
  runner.finishPoll();
  EXPECT_FALSE(has(runner, 7));
  // The list is emptied as the leave is carried out, so the id is not carried into the next poll.
  EXPECT_TRUE(runner.faults.lateLeaves.empty());
}

// The second text has a good first line and a bad second one. The name stays 'Kept', which shows
// that the whole text is parsed before any line of it is applied.
TEST(WorldRunner, AScenarioThatDoesNotParseChangesNothing) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("server Kept\nat 1 join 7 Alice channel 1\n", error));
  runner.advancePoll();
  EXPECT_FALSE(runner.loadScenario("server Lost\njoin 8 Bob\n", error));
  EXPECT_EQ(error, "line 2: expected 'channel'");
  EXPECT_EQ(runner.world.serverName, "Kept");
  EXPECT_TRUE(has(runner, 7));
  // The poll count survives the failed load too, so the running timeline keeps its place.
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
  // The sizes are asserted first because the loop indexes both lists by the same i. Players are
  // compared by position, so their order has to match as well.
  ASSERT_EQ(a.world.players.size(), b.world.players.size());
  for (std::size_t i = 0; i < a.world.players.size(); ++i) {
    EXPECT_EQ(a.world.players[i].id, b.world.players[i].id);
    EXPECT_EQ(a.world.players[i].name, b.world.players[i].name);
    EXPECT_EQ(a.world.players[i].channelId, b.world.players[i].channelId);
  }
  // Two runners that did nothing would also agree, so the world must hold more than one player by
  // the end.
  EXPECT_GT(a.world.players.size(), 1u) << "the random mode changed nothing";
}

}  // namespace
}  // namespace Murmurel::test

namespace Murmurel::test {
namespace {

TEST(WorldRunner, TabsOpenCloseAndTakeTheView) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("tab open 2 Second\n"
                                  "at 1 tab view 2\n"
                                  "at 2 tab state 2 disconnected\n"
                                  "at 3 tab view 5\n"
                                  "at 4 tab close 2\n",
                                  error))
      << error;
  ASSERT_NE(runner.tabWorld(2), nullptr);
  EXPECT_EQ(runner.tabWorld(2)->serverName, "Second");
  runner.advancePoll();
  EXPECT_EQ(runner.viewedTab, 2);
  runner.advancePoll();
  // A disconnected tab stays open: its world is still found, with only the state changed. It takes
  // 'tab close' to make tabWorld(2) null.
  EXPECT_EQ(runner.tabWorld(2)->state, Murmurel::sim::clientState::notConnected);
  runner.advancePoll();
  EXPECT_EQ(runner.viewedTab, 2) << "a tab nobody opened took the view";
  runner.advancePoll();
  EXPECT_EQ(runner.tabWorld(2), nullptr);
  // Tab 2 was in view when it closed, so the view falls back to the first tab.
  EXPECT_EQ(runner.viewedTab, 1);
  // The first tab is the world, whatever the tabs do.
  EXPECT_EQ(runner.tabWorld(1), &runner.world);
}

// The client puts a tab it just connected in front, the first tab too
// when it connects again beside others; tabs of the setup are there before
// anyone looks and take nothing.
TEST(WorldRunner, ATabThatConnectsLaterComesInFront) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("tab open 2 Second\n"
                                  "tab state 2 disconnected\n"
                                  "at 1 tab open 3 Third\n"
                                  "at 2 tab state 2 connected\n"
                                  "at 3 tab state 2 connected\n"
                                  "at 3 tab view 3\n"
                                  "at 4 state disconnected\n"
                                  "at 5 state connected\n",
                                  error))
      << error;
  // Tab 2 was opened by the setup, yet the view is still on tab 1.
  EXPECT_EQ(runner.viewedTab, 1);
  // Poll 1 opens tab 3 and shows it; poll 2 reconnects tab 2 and shows that; poll 3 ends with 'tab
  // view 3'. At poll 4 the first tab disconnects and the view stays on 3; at poll 5 it connects
  // again and comes in front.
  const int32_t inFront[] = {3, 2, 3, 3, 1};
  for (int32_t expected : inFront) {
    runner.advancePoll();
    EXPECT_EQ(runner.viewedTab, expected) << "poll " << runner.polls();
  }
}

TEST(WorldRunner, OnTabChangesThatTabsWorldOnly) {
  simWorldRunner runner;
  std::string error;
  ASSERT_TRUE(runner.loadScenario("tab open 2 Second\n"
                                  "on 2 channel 4 Raid\n"
                                  "on 2 join 7 Ann channel 4\n"
                                  "on 5 join 8 Nobody channel 1\n"
                                  "at 1 on 2 speak 7 on\n"
                                  "+1 on 2 leave 7 late\n"
                                  "+0 on 2 server Renamed\n",
                                  error))
      << error;
  // The reference is read again after each poll, so tab 2 must stay open throughout; no step after
  // the load opens or closes a tab.
  const simWorld& second = *runner.tabWorld(2);
  ASSERT_NE(second.findPlayer(7), nullptr);
  EXPECT_EQ(second.findPlayer(7)->channelId, 4);
  EXPECT_EQ(runner.world.findPlayer(7), nullptr);
  // 'on 5' parses although tab 5 was never opened; the change is dropped when it runs, without
  // failing the load.
  EXPECT_EQ(runner.world.findPlayer(8), nullptr) << "a change of a tab not open went elsewhere";
  runner.advancePoll();
  EXPECT_TRUE(second.findPlayer(7)->speaking);
  EXPECT_TRUE(runner.world.speakerIds().empty());
  runner.advancePoll();
  // A tab's late leave is at once: the late round belongs to the first tab.
  EXPECT_EQ(second.findPlayer(7), nullptr);
  // '+0' keeps the rename in the same poll as the leave before it, poll 2.
  EXPECT_EQ(second.serverName, "Renamed");
  EXPECT_EQ(runner.world.serverName, simWorld::standard().serverName);
}

// The same text loads in both runners: 'cq' lines are parsed either way, and keepFaceNotes decides
// only whether notes are stored.
TEST(WorldRunner, FaceNotesAreKeptOnlyWhenAsked) {
  const std::string text = "cq split 3\nat 1 leave 1 reason 5\nmove 1 channel 1\n";
  simWorldRunner ignoring;
  std::string error;
  ASSERT_TRUE(ignoring.loadScenario(text, error)) << error;
  ignoring.advancePoll();
  EXPECT_TRUE(ignoring.faceNotes.empty());

  simWorldRunner keeping;
  // Set before the load, because 'cq split 3' belongs to the setup and its note is made while
  // loading.
  keeping.keepFaceNotes = true;
  ASSERT_TRUE(keeping.loadScenario(text, error)) << error;
  ASSERT_EQ(keeping.faceNotes.size(), 1u);
  EXPECT_EQ(keeping.faceNotes[0].name, "split");
  EXPECT_EQ(keeping.faceNotes[0].count, 3);
  // Notes add up over the polls: the setup's note stays at index 0 and the leave's follows it.
  keeping.advancePoll();
  // The move without a reason is no note.
  ASSERT_EQ(keeping.faceNotes.size(), 2u);
  EXPECT_EQ(keeping.faceNotes[1].reason, 5);
}

TEST(WorldRunner, FaceLinesThatDoNotParse) {
  struct badLine {
    const char* line;
    const char* error;
  };
  const badLine cases[] = {
      {"tab open 1 World", "line 1: tab id 1 is outside 2 to 1000"},
      {"tab view 0", "line 1: tab id 0 is outside 1 to 1000"},
      {"tab open 2", "line 1: missing server name"},
      {"tab state 2 notrunning", "line 1: a tab is connected or disconnected"},
      {"tab shut 2", "line 1: unknown tab action 'shut'"},
      {"cq split 0", "line 1: bad value '0' for cq split"},
      {"cq stall crlf", "line 1: bad value 'crlf' for cq stall"},
      {"cq listener ftp", "line 1: bad value 'ftp' for cq listener"},
      {"cq greeting new extra", "line 1: unexpected 'extra'"},
      {"cq fly", "line 1: unknown ClientQuery setting 'fly'"},
      {"cq names latin1", "line 1: bad value 'latin1' for cq names"},
      {"leave 7 reason -1", "line 1: a reason id is 0 or more"},
      {"move 7 channel 2 reason", "line 1: missing reason id"},
      {"crowd 10 0 channel 1", "line 1: a crowd is 1 to 200000 players"},
      {"crowd 0x7FFFFFFF 2 channel 1", "line 1: the crowd's ids pass the largest id"},
      {"on 1 join 7 Ann channel 1", "line 1: expected 'on TAB' with TAB 2 to 1000"},
      {"at 3 on 2", "line 1: missing command"},
      {"on 2 tab view 2", "line 1: 'on TAB' takes a change of the server's world"},
      {"on 2 state disconnected", "line 1: 'on TAB' takes a change of the server's world"},
      {"drop now", "line 1: unexpected 'now'"},
      {"on 2 drop", "line 1: 'on TAB' takes a change of the server's world"},
  };
  for (const badLine& c : cases) {
    // A fresh runner for each row, so that no case depends on the one before.
    simWorldRunner runner;
    std::string error;
    EXPECT_FALSE(runner.loadScenario(c.line, error)) << c.line;
    // The message is compared whole, so rewording an error in the parser means changing its row
    // here.
    EXPECT_EQ(error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace Murmurel::test
