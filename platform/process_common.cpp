/*
 * Gives each child one owner: destroying or overwriting a ChildProcess kills the child before its
 * state is released, because Kill needs that state; moving leaves the source invalid.
 */
#include "platform/process.h"

namespace Murmurel::platform {

ChildProcess::~ChildProcess() {
  if (state_ != nullptr) Kill();
  Release(state_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : state_(other.state_) {
  other.state_ = nullptr;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) Kill();
    Release(state_);
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

}  // namespace Murmurel::platform
