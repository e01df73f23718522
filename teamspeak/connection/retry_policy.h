// When a network client tries again: one policy for every client, fed the
// time as a value. Each failure waits a pause that grows from the client's
// shortest to its longest; only a session that worked and then ended
// cleanly (the peer went away) brings the pause back to the shortest. A
// fault never does: a peer that breaks every session it opens is tried
// ever more rarely, not every second.
#pragma once

#include <cstdint>

namespace Murmurel {

struct retryPauses {
  uint32_t shortestMs = 1000;
  // The pause doubles up to this.
  uint32_t longestMs = 10000;
};

class retryPolicy {
 public:
  explicit retryPolicy(retryPauses pauses);

  // The attempt failed (nothing answered, the peer refused or broke the
  // protocol): the next one after the growing pause. Returns that pause.
  uint32_t failed(uint32_t now);
  // The next attempt after a pause the caller chose (the user said no and
  // is asked again rarely); the growing pause stays as it was.
  void waitFixed(uint32_t now, uint32_t pauseMs);
  // The session worked and its peer went away: the growing pause back to
  // the shortest, and the next attempt after it. Returns that pause.
  uint32_t workedAndEnded(uint32_t now);
  // The next attempt at once, the growing pause as it was (the client was
  // switched on: the user waits for it now).
  void attemptNow() { scheduled_ = false; }

  // Whether the next attempt is due at `now`, and how long until then.
  bool due(uint32_t now) const;
  uint32_t msUntilDue(uint32_t now) const;
  // The pause the next failure waits.
  uint32_t nextPauseMs() const { return pause_; }

 private:
  const retryPauses pauses_;
  uint32_t pause_;
  uint32_t nextAttemptAt_ = 0;
  bool scheduled_ = false;
};

}  // namespace Murmurel
