/*
 * Checks the tick count across a real sleep, then through an installed clock that starts just
 * below the 32-bit limit and moves only when slept on.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace Murmurel::test {

namespace {

class FixedClock : public platform::ClockSource {
 public:
  uint32_t Now() override { return now; }
  void Sleep(uint32_t milliseconds) override { now += milliseconds; }
  uint32_t now = 0xFFFFFFF0u;
};

TEST(Clock, RealTickCountAdvancesAcrossASleep) {
  // Wine's tick count moves in steps of about 16 ms, so leave room for two.
  uint32_t before = platform::TickCount();
  platform::SleepMilliseconds(100);
  uint32_t elapsed = platform::TickCount() - before;
  EXPECT_GE(elapsed, 65u);
}

TEST(Clock, TestClockReplacesTheSystemAndWraps) {
  FixedClock clock;
  platform::SetClockForTesting(&clock);
  uint32_t before = platform::TickCount();
  platform::SleepMilliseconds(0x20);
  uint32_t after = platform::TickCount();
  // Taken out before the local clock goes out of scope, so no later test reads a dead object.
  platform::SetClockForTesting(nullptr);
  EXPECT_EQ(before, 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10; the unsigned difference is still 0x20.
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(after - before, 0x20u);
}

}  // namespace

}  // namespace Murmurel::test
