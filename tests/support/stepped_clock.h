// A clock for the mirror's tests: moved only by hand, read by the server's
// thread, so its count is atomic. Sleeps take no time.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace Murmurel::test {

class SteppedClock : public platform::ClockSource {
 public:
  explicit SteppedClock(uint32_t start = 100000) : now_(start) {
    platform::SetClockForTesting(this);
  }
  ~SteppedClock() override { platform::SetClockForTesting(nullptr); }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  uint32_t Now() override { return now_.load(); }
  void Sleep(uint32_t milliseconds) override { now_.fetch_add(milliseconds); }
  void advance(uint32_t milliseconds) { now_.fetch_add(milliseconds); }

 private:
  std::atomic<uint32_t> now_;
};

}  // namespace Murmurel::test
