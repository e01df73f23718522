// A clock the tests move by hand, in place of the system's while it lives.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace streamingTest {

class fakeClock : public platform::ClockSource {
 public:
  // Not 0: a page whose time starts at tick 0 counts as never started.
  explicit fakeClock(uint32_t start = 100000) : now(start) { platform::SetClockForTesting(this); }
  ~fakeClock() override { platform::SetClockForTesting(nullptr); }
  fakeClock(const fakeClock&) = delete;
  fakeClock& operator=(const fakeClock&) = delete;
  uint32_t Now() override { return now; }
  void Sleep(uint32_t milliseconds) override { now += milliseconds; }
  uint32_t now;
};

}  // namespace streamingTest
