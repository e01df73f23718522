#include "teamspeak/connection/lockstep_settle.h"

#include <chrono>

namespace Murmurel {

void lockstepSettle::roundBegins() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++begun_;
}

void lockstepSettle::roundEnded(bool quiet) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!quiet) return;
  // A round ends on the thread that began it, before the next begins.
  lastQuiet_ = begun_;
  changed_.notify_all();
}

bool lockstepSettle::settle(connectionDriver& driver, uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A round under way now may have looked before what this settle waits
  // for arrived: only one that begins after counts.
  const uint64_t asked = begun_;
  lock.unlock();
  driver.wake();
  lock.lock();
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return lastQuiet_ > asked; });
}

}  // namespace Murmurel
