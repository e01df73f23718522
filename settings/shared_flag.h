// A yes/no setting that one thread may change while another reads it.
#pragma once

#include <atomic>

namespace Murmurel {

// configureCallback may run on the LCD manager's thread and write the
// settings while the main loop reads them. A relaxed atomic makes that safe
// without a lock: on x86 a load or store of it is a plain byte move. Read
// and assign it like a bool; copies take the value as read at that moment.
class sharedFlag {
 public:
  constexpr sharedFlag(bool value = false) noexcept : value_(value) {}
  sharedFlag(const sharedFlag& other) noexcept : value_(other.get()) {}
  sharedFlag& operator=(const sharedFlag& other) noexcept {
    set(other.get());
    return *this;
  }
  sharedFlag& operator=(bool value) noexcept {
    set(value);
    return *this;
  }
  operator bool() const noexcept { return get(); }

  bool get() const noexcept { return value_.load(std::memory_order_relaxed); }
  void set(bool value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<bool> value_;
};

static_assert(std::atomic<bool>::is_always_lock_free, "settings are read without a lock");

}  // namespace Murmurel
