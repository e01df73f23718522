/*
 * Hands frames and states one way and button presses the other, under one mutex. A state waits in
 * the staging slot until commitPass pairs it with a frame; sequence numbers rise only when content
 * differs, and copyNewest compares them to skip needless copies. Presses are counted per button
 * and played out read by read.
 */
#include "mirror/mirror_mailbox.h"

#include <utility>

namespace Murmurel {

void mirrorMailbox::stageState(const mirrorState& state) {
  std::lock_guard<std::mutex> guard(mutex_);
  staged_ = state;  // assigned in place: the strings keep their capacity
  stagedFresh_ = true;
}

void mirrorMailbox::commitPass(const LcdScreenBitmap& frame, uint32_t priorityWord) {
  // Packed before the lock is taken, so the server thread does not wait for it.
  const packedFrame packed = packFrame(frame.pixels);
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    mirrorSnapshot& now = committed_;
    ++now.pass;
    // Sequence 0 lets the first frame through even when it equals the zeroed default.
    if (now.frameSequence == 0 || packed != now.frame || priorityWord != now.priority) {
      now.frame = packed;
      now.priority = priorityWord;
      ++now.frameSequence;
      now.framePass = now.pass;
      changed = true;
    }
    if (stagedFresh_) {
      stagedFresh_ = false;
      if (now.stateSequence == 0 || staged_ != now.state) {
        // The old state goes to the staging slot, whose next fill reuses
        // its storage.
        std::swap(now.state, staged_);
        ++now.stateSequence;
        now.statePass = now.pass;
        changed = true;
      }
    }
  }
  if (changed && watching_.load() && waker_ != nullptr) {
    wakes_.fetch_add(1);
    waker_->wake();
  }
}

uint32_t mirrorMailbox::readSoftButtons() {
  std::lock_guard<std::mutex> guard(mutex_);
  uint32_t word = 0;
  // Two queued presses of button index 2 read as 4, 0, 4, 0 over four calls; the release takes a
  // read of its own, so presses do not merge.
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) {
      held_[i] = false;  // the read after a press releases it
    } else if (pendingPresses_[i] > 0) {
      --pendingPresses_[i];
      held_[i] = true;
      word |= 1u << i;
    }
  }
  return word;
}

void mirrorMailbox::copyNewest(mirrorSnapshot& into) {
  std::lock_guard<std::mutex> guard(mutex_);
  const mirrorSnapshot& now = committed_;
  into.pass = now.pass;
  // The sequences in `into` say what it already holds, so the caller must keep them together with
  // the contents they describe.
  if (into.frameSequence != now.frameSequence) {
    into.frameSequence = now.frameSequence;
    into.framePass = now.framePass;
    into.priority = now.priority;
    into.frame = now.frame;
  }
  if (into.stateSequence != now.stateSequence) {
    into.stateSequence = now.stateSequence;
    into.statePass = now.statePass;
    into.state = now.state;
  }
}

void mirrorMailbox::press(int button) {
  if (button < 0 || button >= kMirrorButtons) return;
  std::lock_guard<std::mutex> guard(mutex_);
  uint32_t& pending = pendingPresses_[static_cast<size_t>(button)];
  if (pending < maxPending_) ++pending;
}

}  // namespace Murmurel
