// A clock moved by hand or by the sleeps of the code under test, in place
// of the system's while it lives: sleeps take no time, the tick count moves
// by what was slept or what the test adds to `now`. Atomic: threads of the
// code under test (the mirror's server) read the clock beside the passes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace Murmurel::test {

class ManualClock : public platform::ClockSource {
 public:
  // Not 0 by default: a page whose time starts at tick 0 counts as never
  // started.
  explicit ManualClock(uint32_t start = 100000) : now(start) { platform::SetClockForTesting(this); }
  ~ManualClock() override { platform::SetClockForTesting(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  uint32_t Now() override { return now; }
  void Sleep(uint32_t milliseconds) override { now += milliseconds; }
  std::atomic<uint32_t> now;
};

}  // namespace Murmurel::test
