// The LCD stand-in's emulator view on its own thread, drawing snapshots of
// the frames the applet's passes send meanwhile. It needs a terminal to
// draw on, so it runs where one is made for it: the ThreadSanitizer run
// starts the tests under a pseudo-terminal and sets MURMUREL_TEST_VIEW.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/environment.h"
#include "platform/terminal.h"
#include "tests/support/applet_fixture.h"

namespace Murmurel::test {

namespace {

TEST_F(AppletLoop, TheEmulatorViewDrawsBesideThePassesAndStopsWhenAsked) {
  if (!platform::EnvironmentValue("MURMUREL_TEST_VIEW")) {
    GTEST_SKIP() << "draws on the terminal: only where MURMUREL_TEST_VIEW is set";
  }
  ASSERT_NE(platform::Terminal::Open(), nullptr) << "MURMUREL_TEST_VIEW set without a terminal";
  start();
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  passesUntilShown();
  ASSERT_TRUE(manager().setView(true));
  const uint64_t before = manager().frameTotal();
  // The view looks for keys every 30 ms: long enough for it to draw many
  // snapshots while the frames change (the speaker comes and goes).
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  int passesRun = 0;
  while (std::chrono::steady_clock::now() < end) {
    sim.setSpeaking(2, passesRun % 20 < 10);
    loop().runPass();
    ++passesRun;
  }
  EXPECT_FALSE(manager().setView(false));
  EXPECT_EQ(manager().frameTotal() - before, static_cast<uint64_t>(passesRun));
  loop().runPass();
  EXPECT_EQ(manager().frameTotal() - before, static_cast<uint64_t>(passesRun) + 1);
}

}  // namespace

}  // namespace Murmurel::test
