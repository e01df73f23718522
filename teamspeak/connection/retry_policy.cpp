/*
 * Keeps a pause that grows with each failure and a deadline on a wrapping 32-bit millisecond
 * clock.
 */
#include "teamspeak/connection/retry_policy.h"

#include <algorithm>

namespace Murmurel {

retryPolicy::retryPolicy(retryPauses pauses) : pauses_(pauses), pause_(pauses.shortestMs) {}

uint32_t retryPolicy::failed(uint32_t now) {
  // Taken before the doubling: with the defaults, failures in a row wait 1000, 2000, 4000, 8000,
  // then 10000.
  const uint32_t pause = pause_;
  // Doubling a pause of 0 stays 0: a lockstep test tries at every settle.
  pause_ = std::min(pause_ > pauses_.longestMs / 2 ? pauses_.longestMs : pause_ * 2,
                    pauses_.longestMs);
  nextAttemptAt_ = now + pause;
  scheduled_ = true;
  return pause;
}

void retryPolicy::waitFixed(uint32_t now, uint32_t pauseMs) {
  nextAttemptAt_ = now + pauseMs;
  scheduled_ = true;
}

uint32_t retryPolicy::workedAndEnded(uint32_t now) {
  pause_ = pauses_.shortestMs;
  return failed(now);
}

bool retryPolicy::due(uint32_t now) const {
  // The signed difference survives the clock's wrap: now 5 against a deadline of 0xFFFFFFFB gives
  // 10, so due.
  return !scheduled_ || static_cast<int32_t>(now - nextAttemptAt_) >= 0;
}

uint32_t retryPolicy::msUntilDue(uint32_t now) const {
  return due(now) ? 0 : nextAttemptAt_ - now;
}

}  // namespace Murmurel
