#include <utility>

#include "platform/instance_lock.h"

namespace Murmurel::platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)),
      heldElsewhere_(std::exchange(other.heldElsewhere_, false)),
      failure_(std::move(other.failure_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::exchange(other.state_, nullptr);
    heldElsewhere_ = std::exchange(other.heldElsewhere_, false);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

bool InstanceLock::IsHeld() const { return state_ != nullptr; }

}  // namespace Murmurel::platform
