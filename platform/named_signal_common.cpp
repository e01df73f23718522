/*
 * Moving hands over the state pointer and leaves null in the source, so one object at a time owns
 * a State and it is released once.
 */
#include <utility>

#include "platform/named_signal.h"

namespace Murmurel::platform {

NamedSignal::~NamedSignal() { Release(std::exchange(state_, nullptr)); }

NamedSignal::NamedSignal(NamedSignal&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), failure_(std::move(other.failure_)) {}

NamedSignal& NamedSignal::operator=(NamedSignal&& other) noexcept {
  if (this != &other) {
    Release(std::exchange(state_, nullptr));
    state_ = std::exchange(other.state_, nullptr);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

}  // namespace Murmurel::platform
