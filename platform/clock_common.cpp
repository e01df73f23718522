#include "platform/clock.h"

#include <atomic>

namespace Murmurel::platform {

// The per-OS files supply these two hooks; everything else lives here.
uint32_t SystemTickCount();
void SystemSleep(uint32_t milliseconds);

namespace {
std::atomic<ClockSource*> g_testClock{nullptr};
}

uint32_t TickCount() {
  ClockSource* clock = g_testClock.load();
  return clock ? clock->Now() : SystemTickCount();
}

void SleepMilliseconds(uint32_t milliseconds) {
  ClockSource* clock = g_testClock.load();
  if (clock) {
    clock->Sleep(milliseconds);
  } else {
    SystemSleep(milliseconds);
  }
}

void SetClockForTesting(ClockSource* clock) { g_testClock.store(clock); }

}  // namespace Murmurel::platform
