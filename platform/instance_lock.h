// A named lock held for the life of the process: the single-instance guard.
#pragma once

#include <string>

namespace Murmurel::platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Windows: a named mutex, initially owned; fails when the create call
  // reports any error, in particular that the name exists already (the
  // handle is then given up and closed). Linux: a lock file held with flock,
  // which the kernel releases if the process dies.
  static InstanceLock Acquire(const std::u16string& name);

  bool IsHeld() const;
  // Gives the lock up and closes it; safe to call twice.
  void Release();

 private:
  struct State;
  State* state_ = nullptr;
};

}  // namespace Murmurel::platform
