/*
 * Moves the lock between objects by nulling the source's state_, so that one object alone releases
 * it; assignment first gives up the lock already held.
 */
#include <utility>

#include "platform/instance_lock.h"

namespace Murmurel::platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

bool InstanceLock::IsHeld() const { return state_ != nullptr; }

}  // namespace Murmurel::platform
