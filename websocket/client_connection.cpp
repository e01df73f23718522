/*
 * Runs the client side of a WebSocket conversation on byte buffers alone. start() queues the
 * request in outgoing_ and enters the handshake; feed() then gathers bytes in head_, and once
 * next() has accepted the server's answer it passes them to reader_. next() turns frames into
 * events and on the way queues pongs and close echoes in outgoing_, so the owner should call it
 * until it returns none and then write what is queued. The state goes on through open, and closing
 * if this side closes first, to closed, where fed bytes are dropped.
 */
#include "websocket/client_connection.h"

#include "platform/random.h"
#include "websocket/handshake.h"

namespace Murmurel::ws {

clientConnection::clientConnection(frameLimits limits) : reader_(frameRole::client, limits) {}

bool clientConnection::start(std::string_view host, uint16_t port, std::string_view path) {
  key_ = makeKey();
  // Without a key the server's answer could not be checked, so nothing is queued and the state
  // stays as it was.
  if (key_.empty()) return false;
  outgoing_ = clientRequest(host, port, path, key_);
  state_ = state::handshake;
  return true;
}

void clientConnection::feed(const void* data, size_t size) {
  if (state_ == state::handshake) {
    // Bounded by headSize: a head that passes the limit fails in next().
    head_.append(static_cast<const char*>(data), size);
    return;
  }
  if (state_ == state::open || state_ == state::closing) reader_.feed(data, size);
}

void clientConnection::queueFrame(opcode kind, std::string_view payload) {
  uint8_t mask[4];
  // A predictable mask only weakens the protection of proxies in between;
  // on loopback there are none, so a failed random read is not fatal.
  if (!platform::SecureRandomBytes(mask, sizeof mask)) mask[0] = mask[1] = mask[2] = mask[3] = 0x5A;
  writeFrame(outgoing_, kind, payload, mask);
}

connectionEvent clientConnection::failWith(uint16_t code, std::string reason) {
  // Before the open state no frame may be sent, and in closing our close frame is already queued,
  // so the peer gets at most one.
  if (code != 0 && state_ == state::open) queueFrame(opcode::close, closePayload(code, ""));
  state_ = state::closed;
  connectionEvent event;
  event.what = connectionEvent::kind::failed;
  event.code = code;
  event.reason = std::move(reason);
  return event;
}

connectionEvent clientConnection::next() {
  if (state_ == state::handshake) {
    size_t size = headSize(head_);
    // Zero leaves the state alone: the caller gets none, and the next feed() adds to the same
    // head_.
    if (size == 0) return {};
    if (size == kHeadTooLong) return failWith(0, "answer head too long");
    std::string problem = checkServerAnswer(std::string_view(head_).substr(0, size), key_);
    if (!problem.empty()) return failWith(0, problem);
    state_ = state::open;
    // Frames may follow the head in the same read.
    reader_.feed(head_.data() + size, head_.size() - size);
    head_.clear();
    head_.shrink_to_fit();
    connectionEvent event;
    event.what = connectionEvent::kind::opened;
    return event;
  }
  while (state_ == state::open || state_ == state::closing) {
    frameEvent frame = reader_.next();
    switch (frame.what) {
      case frameEvent::kind::none:
        return {};
      case frameEvent::kind::text: {
        // After our own close, messages are dropped, but reading goes on so that the peer's close
        // can still be found.
        if (state_ == state::closing) continue;
        connectionEvent event;
        event.what = connectionEvent::kind::message;
        event.text = frame.payload;
        event.last = frame.last;
        return event;
      }
      case frameEvent::kind::binary:
        // The peer speaks text only; a binary message is ignored.
        continue;
      case frameEvent::kind::ping:
        if (state_ == state::open) queueFrame(opcode::pong, frame.payload);
        continue;
      case frameEvent::kind::pong:
        continue;
      case frameEvent::kind::close: {
        // Echo the close unless it answers ours.
        if (state_ == state::open) {
          // kCloseNoStatus marks a close that carried no code and may not be sent itself, so such
          // a close is answered with an empty payload.
          queueFrame(opcode::close, frame.code == kCloseNoStatus ? std::string_view()
                                                                 : closePayload(frame.code, ""));
        }
        state_ = state::closed;
        connectionEvent event;
        event.what = connectionEvent::kind::closed;
        event.code = frame.code;
        return event;
      }
      case frameEvent::kind::failure:
        return failWith(frame.code, frame.reason);
    }
  }
  return {};
}

void clientConnection::sendText(std::string_view text) {
  if (state_ == state::open) queueFrame(opcode::text, text);
}

void clientConnection::sendPing(std::string_view payload) {
  // 125 bytes is the most a control frame may carry; the rest of a longer payload is cut off.
  if (state_ == state::open) queueFrame(opcode::ping, payload.substr(0, 125));
}

void clientConnection::close(uint16_t code, std::string_view reason) {
  if (state_ != state::open) return;
  queueFrame(opcode::close, closePayload(code, reason));
  state_ = state::closing;
}

}  // namespace Murmurel::ws
