/*
 * Hands a request's state from one owner to the next and releases it through the system's own
 * Release; the exchanges leave null, which Release accepts.
 */
#include <utility>

#include "platform/quit_request.h"

namespace Murmurel::platform {

QuitRequest::~QuitRequest() { Release(std::exchange(state_, nullptr)); }

QuitRequest::QuitRequest(QuitRequest&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

QuitRequest& QuitRequest::operator=(QuitRequest&& other) noexcept {
  if (this != &other) {
    Release(std::exchange(state_, nullptr));
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

}  // namespace Murmurel::platform
