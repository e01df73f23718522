// The WebSocket opening handshake, both ends, without a socket: the
// client's request and the check of the server's answer, and the server's
// reading of a request and its answer. A head is read only up to its blank
// line and never past kMaxHeadSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Murmurel::ws {

inline constexpr size_t kMaxHeadSize = 8 * 1024;

// The Sec-WebSocket-Accept value for a key.
std::string acceptFor(std::string_view key);
// A fresh key: 16 random bytes in base64; empty when the system gives no
// random bytes.
std::string makeKey();

std::string clientRequest(std::string_view host, uint16_t port, std::string_view path,
                          std::string_view key);

// Where a head stands in `bytes`: the size up to and with its blank line,
// 0 while it is not whole, or tooLong once kMaxHeadSize is passed without one.
inline constexpr size_t kHeadTooLong = static_cast<size_t>(-1);
size_t headSize(std::string_view bytes);

// Checks a server's answer head (as found by headSize): 101, Upgrade:
// websocket, Connection holding upgrade, the accept matching `key`, and no
// extension or subprotocol we did not ask for. Empty when good, else why.
std::string checkServerAnswer(std::string_view head, std::string_view key);

struct clientHello {
  std::string path;
  std::string host;
  std::string key;
};
// Reads a client's request head; empty `error` when it is a WebSocket
// opening request of version 13 with a well-formed key, else why (the
// server answers 400 then).
clientHello readClientRequest(std::string_view head, std::string& error);
std::string serverAnswer(std::string_view key);

}  // namespace Murmurel::ws
