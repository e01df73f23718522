#include "app/setup_switches.h"

#include "app/entry_point.h"
#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/quit_request.h"

namespace Murmurel {

namespace {

constexpr uint32_t kLookEveryMs = 100;
// The copy gives the lock up before its last steps (the TeamSpeak library
// unbound, the log closed, the process' end), and the installer must find
// its file free: a little longer before the answer.
constexpr uint32_t kAfterTheLockMs = 500;

}  // namespace

bool endRunningCopy(uint32_t waitMs, std::string& failure) {
  std::string reason;
  if (!platform::QuitRequest::Send(kInstanceLockName, reason)) {
    failure = "/Quit cannot reach the running copy: " + reason;
    return false;
  }
  // Counted in looks, not read from the clock: the wait ends even when the
  // clock is not the system's.
  for (uint32_t waited = 0;; waited += kLookEveryMs) {
    if (waitMs == 0) return true;
    platform::InstanceLock probe = platform::InstanceLock::Acquire(kInstanceLockName);
    if (probe.IsHeld() || !probe.HeldElsewhere()) {
      probe.Release();
      if (waited > 0) platform::SleepMilliseconds(kAfterTheLockMs);
      return true;
    }
    if (waited >= waitMs) {
      failure = "the running copy still runs " + std::to_string(waitMs / 1000) +
                " seconds after /Quit";
      return false;
    }
    platform::SleepMilliseconds(kLookEveryMs);
  }
}

}  // namespace Murmurel
