// A WebSocket client connection without a socket: the handshake, masked
// frames out, the peer's frames read and checked, pings answered, the
// closing handshake. The owner moves bytes: feed() what the socket read,
// write outgoing() and erase what was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "websocket/frames.h"

namespace Murmurel::ws {

struct connectionEvent {
  enum class kind { none, opened, message, closed, failed };
  kind what = kind::none;
  // message: the text (valid until the next feed or next call).
  std::string_view text;
  // message: its last piece (always, unless the limits ask for pieces).
  bool last = true;
  // closed: the peer's close code; failed: the code we closed with (0 when
  // the handshake failed, before any frame).
  uint16_t code = 0;
  // failed: why, for the log.
  std::string reason;
};

class clientConnection {
 public:
  enum class state { idle, handshake, open, closing, closed };

  explicit clientConnection(frameLimits limits = {});

  // Queues the opening request for ws://host:port/path. False when no
  // random key can be made.
  bool start(std::string_view host, uint16_t port, std::string_view path);
  void feed(const void* data, size_t size);
  connectionEvent next();

  // These do nothing unless the connection is open.
  void sendText(std::string_view text);
  void sendPing(std::string_view payload);
  void close(uint16_t code, std::string_view reason);

  std::string& outgoing() { return outgoing_; }
  state current() const { return state_; }

 private:
  connectionEvent failWith(uint16_t code, std::string reason);
  void queueFrame(opcode kind, std::string_view payload);

  state state_ = state::idle;
  std::string key_;
  std::string head_;
  frameReader reader_;
  std::string outgoing_;
};

}  // namespace Murmurel::ws
