// The only place a connection thread and the pass meet: the thread leaves
// a new copy of its model here when the model changed, the pass takes it
// when there is one it has not had. Both copies are swapped, never made
// anew, so a steady connection costs the pass one look and no memory, and
// the lock is held only for a swap (the pass never waits on the network).
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace Murmurel {

template <class Model>
class connectionMailbox {
 public:
  // Connection thread. When `revision` differs from the last one
  // published, `fill(Model&)` writes the new model into the spare copy
  // (which holds an older one, storage and all) and the copy is handed
  // over. False when nothing changed.
  template <class Fill>
  bool publish(uint64_t revision, Fill&& fill) {
    if (published_ && revision == revision_) return false;
    fill(spare_);
    revision_ = revision;
    published_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(spare_, shared_);
    ++serial_;
    return true;
  }

  // The pass. Swaps the newest model into `into` when there is one it has
  // not had; false, `into` untouched, otherwise.
  bool take(Model& into) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ == taken_) return false;
    std::swap(into, shared_);
    taken_ = serial_;
    return true;
  }

 private:
  // Connection thread only.
  Model spare_{};
  uint64_t revision_ = 0;
  bool published_ = false;
  // Under mutex_.
  std::mutex mutex_;
  Model shared_{};
  uint64_t serial_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace Murmurel
