// Millisecond tick count and sleeping. The tick count is 32 bits and wraps
// after about 49.7 days, as on Windows; callers compare ticks with unsigned
// subtraction. Tests may replace the source (see SetClockForTesting).
#pragma once

#include <cstdint>

namespace Murmurel::platform {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// Blocks the calling thread for about `milliseconds`.
void SleepMilliseconds(uint32_t milliseconds);

// A replaceable clock for tests: while one is set, TickCount and
// SleepMilliseconds go to it instead of the system. Pass nullptr to restore.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};
void SetClockForTesting(ClockSource* clock);

}  // namespace Murmurel::platform
