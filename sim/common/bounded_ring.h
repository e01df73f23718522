// The newest `capacity` items of a stream, oldest first, in storage taken
// once at the first push: a stand-in records every call and frame, and
// recording must cost no memory per call.
#pragma once

#include <cstddef>
#include <vector>

namespace Murmurel::sim {

template <typename T>
class boundedRing {
 public:
  explicit boundedRing(std::size_t capacity) : capacity_(capacity) {}

  void push(const T& item) { pushSlot() = item; }
  // Makes room for the newest item and returns its slot, holding whatever
  // it held before, to be written in place (a frame is large).
  T& pushSlot() {
    // All of it at once (and touched), so the memory held stays the same
    // from the first push on.
    if (items_.empty()) items_.resize(capacity_);
    T& slot = items_[(first_ + size_) % capacity_];
    if (size_ < capacity_) {
      ++size_;
    } else {
      first_ = (first_ + 1) % capacity_;
    }
    return slot;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Index 0 is the oldest item kept.
  const T& operator[](std::size_t index) const { return items_[(first_ + index) % capacity_]; }
  const T& back() const { return (*this)[size_ - 1]; }
  // Forgets the items; the storage stays.
  void clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::size_t capacity_;
  std::vector<T> items_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace Murmurel::sim
