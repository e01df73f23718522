/*
 * Passes ownership of the listener's state between QuitRequest objects: the source keeps null, and
 * an assigned-to object first releases its own, so no state is freed twice.
 */
#include <utility>

#include "platform/quit_request.h"

namespace Murmurel::platform {

QuitRequest::~QuitRequest() { Release(std::exchange(state_, nullptr)); }

QuitRequest::QuitRequest(QuitRequest&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), failure_(std::move(other.failure_)) {}

QuitRequest& QuitRequest::operator=(QuitRequest&& other) noexcept {
  if (this != &other) {
    Release(std::exchange(state_, nullptr));
    state_ = std::exchange(other.state_, nullptr);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

}  // namespace Murmurel::platform
