// The moves of Socket, the same on both builds; each build's file has the
// calls that differ (Close among them).
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/socket.h"

namespace Murmurel::platform {

// A listener that fails to take a connection serves nobody while it fails;
// the log hears of it once per port and reason, not once per try.
void TellAcceptFailure(uint16_t port, const std::string& reason) {
  LogState("socket.accept." + std::to_string(port),
           "cannot take a connection on 127.0.0.1:" + std::to_string(port) + ": " + reason);
}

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
