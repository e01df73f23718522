#include "teamspeak/connection/lockstep_settle.h"

#include <chrono>

namespace Murmurel {

void lockstepSettle::roundBegins(uint64_t round) {
  std::lock_guard<std::mutex> lock(mutex_);
  begun_ = round;
}

void lockstepSettle::roundEnded(uint64_t round, uint64_t quietSince) {
  (void)round;
  if (quietSince == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (quietSince > quietSince_) quietSince_ = quietSince;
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
                           [&] { return quietSince_ > asked; });
}

}  // namespace Murmurel
