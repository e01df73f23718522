// The only part of the mirror two threads touch: the drawing thread leaves
// each pass's state and frame here and reads the presses; the server
// thread takes copies and leaves presses. One mutex, held only to copy;
// a steady pass (nothing changed) allocates nothing and wakes nobody.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "lcdclient/LcdRecords.h"
#include "mirror/frame_packing.h"
#include "mirror/mirror_state.h"
#include "mirror/page_facts.h"

namespace Murmurel {

// What the server last took from the mailbox: the newest pass, with the
// frame and the state it drew and published.
struct mirrorSnapshot {
  uint64_t pass = 0;           // passes committed so far; 0 before the first
  uint64_t frameSequence = 0;  // changes of the frame or its priority
  uint64_t framePass = 0;      // the pass of the newest change of frame
  uint64_t stateSequence = 0;  // changes of the state
  uint64_t statePass = 0;
  uint32_t priority = 0;
  packedFrame frame{};
  mirrorState state;
};

class mirrorMailbox {
 public:
  // Called (from the drawing thread) when a change is there for a watcher.
  class waker {
   public:
    virtual ~waker() = default;
    virtual void wake() = 0;
  };

  explicit mirrorMailbox(uint32_t maxPendingPresses = 8) : maxPending_(maxPendingPresses) {}

  // Drawing thread. The state of this pass, taken with the next frame.
  void stageState(const mirrorState& state);
  // The frame this pass drew: with the staged state (or, when none was
  // staged, the previous one) it makes one pass.
  void commitPass(const LcdScreenBitmap& frame, uint32_t priorityWord);
  // A press reads as down for one read and up for the next.
  uint32_t readSoftButtons();

  // Server thread. Copies the newest pass into `into`; the frame and state
  // only when they changed since `into` was last filled.
  void copyNewest(mirrorSnapshot& into);
  void press(int button);
  // While set, a change wakes `waker` (set before the server starts, never
  // changed while it runs).
  void setWatching(bool watching) { watching_.store(watching); }
  void setWaker(waker* target) { waker_ = target; }

  // Server thread: somebody reads the feed at tick `now` (a connection is
  // being served).
  void noteReader(uint32_t now) {
    lastReader_.store(now);
    readerSeen_.store(true);
  }
  // Drawing thread: a stream is open, or the feed was read within the
  // last kReaderQuietMs. What is costly to gather only for a reader (the
  // channel's members) is gathered while this holds.
  static constexpr uint32_t kReaderQuietMs = 10000;
  bool readRecently(uint32_t now) const {
    return watching_.load() || (readerSeen_.load() && now - lastReader_.load() < kReaderQuietMs);
  }

  // For tests and benchmarks: how often a pass woke the server.
  uint64_t wakes() const { return wakes_.load(); }

 private:
  const uint32_t maxPending_;
  waker* waker_ = nullptr;
  std::atomic<bool> watching_{false};
  std::atomic<uint64_t> wakes_{0};
  std::atomic<uint32_t> lastReader_{0};
  std::atomic<bool> readerSeen_{false};

  mutable std::mutex mutex_;
  mirrorSnapshot committed_;
  mirrorState staged_;
  bool stagedFresh_ = false;
  std::array<uint32_t, kMirrorButtons> pendingPresses_{};
  std::array<bool, kMirrorButtons> held_{};
};

}  // namespace Murmurel
