// When the loop polls and how long it sleeps while the LCD manager is
// missing or the device comes late, and the soft buttons' latches.
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "tests/support/applet_fixture.h"

namespace Murmurel::test {

namespace {

TEST_F(AppletLoopWithoutManager, WithoutTheManagerTheLoopRunsAtOneHundredMsAndNeverPolls) {
  start();
  const uint32_t began = clock.now;
  passes(30);
  EXPECT_EQ(clock.now - began, 30u * 100u);
  EXPECT_EQ(loop().interval(), 100u);
  EXPECT_EQ(sim.pollCount(), 0);
  EXPECT_FALSE(parts->lcd->IsDeviceOpen());
}

TEST_F(AppletLoop, ADeviceThatComesLateIsAwaitedAtOneHundredMsThenPolled) {
  manager().noDeviceForEnumerates(8);
  start();
  uint32_t began = clock.now;
  passes(8);
  EXPECT_EQ(clock.now - began, 8u * 100u);
  EXPECT_EQ(sim.pollCount(), 0);
  EXPECT_EQ(frameCount(), 0u);
  // The ninth attempt finds the device; the pass after it polls.
  passes(2);
  EXPECT_EQ(sim.pollCount(), 1);
  began = clock.now;
  passes(4);
  EXPECT_EQ(clock.now - began, 4u * 50u);
}

TEST_F(AppletLoop, ALostDeviceKeepsTheLastIntervalAndStopsPolling) {
  sim.setState(Murmurel::sim::control::notRunning);
  start();
  passesUntilShown();
  ASSERT_EQ(loop().interval(), 1000u);
  manager().setDevicePresent(false);
  passes(2);
  const int32_t polls = sim.pollCount();
  const uint32_t began = clock.now;
  passes(3);
  EXPECT_EQ(sim.pollCount(), polls);
  EXPECT_EQ(clock.now - began, 3u * 1000u);
}

// A stop asked for during the second-long sleep of a not-connected pass
// ends that sleep at the next look, not at the interval's end; unasked,
// the steps add up to the whole interval.
TEST_F(AppletLoop, AStopAskedDuringTheSleepEndsItAtTheNextLook) {
  sim.setState(Murmurel::sim::control::notRunning);
  start();
  passesUntilShown();
  ASSERT_EQ(loop().interval(), 1000u);
  struct asked {
    int looks = 0;
    int stopAtLook = 0;
    static bool check(void* context) {
      asked& a = *static_cast<asked*>(context);
      return ++a.looks == a.stopAtLook;
    }
  } watch;
  loop().setStopCheck(&asked::check, &watch);
  uint32_t began = clock.now;
  passes(1);
  EXPECT_EQ(clock.now - began, 1000u);
  EXPECT_EQ(watch.looks, 9);
  watch.looks = 0;
  watch.stopAtLook = 3;
  began = clock.now;
  passes(1);
  EXPECT_EQ(clock.now - began, 3u * mainLoop::kStopLookMs);
  loop().setStopCheck(nullptr, nullptr);
}

TEST_F(AppletLoop, AHeldButtonTogglesTheMuteOnceAndAgainAfterRelease) {
  start();
  passesUntilShown();
  manager().holdButtons(1);
  passes(25);
  EXPECT_EQ(sim.flagsWriteCount(), 1);
  EXPECT_EQ(sim.lastFlagsWritten(), 0x10);
  EXPECT_EQ(loop().lineText(0), u"Mic Muted");

  manager().holdButtons(0);
  passes(2);
  manager().holdButtons(1);
  passes(3);
  EXPECT_EQ(sim.flagsWriteCount(), 2);
  EXPECT_EQ(sim.lastFlagsWritten(), 0);

  // The second button mutes the output; the third and fourth do nothing.
  manager().holdButtons(0);
  passes(1);
  manager().holdButtons(2 | 4 | 8);
  passes(3);
  EXPECT_EQ(sim.flagsWriteCount(), 3);
  EXPECT_EQ(sim.lastFlagsWritten(), 0x20);
  passes(1);
  EXPECT_EQ(loop().lineText(0), u"Output Muted");
}

TEST_F(AppletLoop, PassesThatAreNotConnectedNeitherActOnButtonsNorLatchThem) {
  sim.setState(Murmurel::sim::control::notRunning);
  start();
  passesUntilShown();
  manager().holdButtons(1);
  passes(3);
  EXPECT_EQ(sim.flagsWriteCount(), 0);
  // Still held when TeamSpeak comes: the press counts now, once.
  sim.setState(Murmurel::sim::control::connected);
  passes(5);
  EXPECT_EQ(sim.flagsWriteCount(), 1);
}

}  // namespace

}  // namespace Murmurel::test
