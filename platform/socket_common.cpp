// The moves of Socket, the same on both builds; each build's file has the
// calls that differ (Close among them).
#include "platform/socket.h"

namespace Murmurel::platform {

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

}  // namespace Murmurel::platform
