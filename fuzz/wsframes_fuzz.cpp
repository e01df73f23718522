// The WebSocket frame reader on any bytes, as either end. The first byte
// picks the role and how the rest is cut into reads. Checked: what comes
// out keeps the bounds (a message within its limit, a control payload of
// at most 125 bytes, text as UTF-8), nothing comes after a failure or a
// close, the bytes held stay within a header and one frame, and the events
// are the same whether the bytes came whole or in pieces. Read again with
// the messages handed out in pieces, the pieces joined are the messages
// read whole (where neither read failed), and the reader holds no payload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "websocket/frames.h"

namespace {

using Murmurel::ws::frameEvent;

struct seen {
  frameEvent::kind what;
  std::string payload;
  uint16_t code;
};

const Murmurel::ws::frameLimits kLimits{300, 700};

std::vector<seen> run(Murmurel::ws::frameRole role, const uint8_t* data, size_t size, size_t piece) {
  Murmurel::ws::frameReader reader(role, kLimits);
  std::vector<seen> out;
  bool ended = false;
  for (size_t at = 0; at < size; at += piece) {
    size_t take = std::min(piece, size - at);
    reader.feed(data + at, take);
    FUZZ_CHECK(reader.buffered() <= 14 + kLimits.maxFrame + take, "held more than one frame");
    for (frameEvent e = reader.next(); e.what != frameEvent::kind::none; e = reader.next()) {
      FUZZ_CHECK(!ended, "an event after a failure or a close");
      switch (e.what) {
        case frameEvent::kind::text:
          FUZZ_CHECK(Murmurel::ws::isUtf8(e.payload), "text not UTF-8");
          [[fallthrough]];
        case frameEvent::kind::binary:
          FUZZ_CHECK(e.payload.size() <= kLimits.maxMessage, "message past its limit");
          break;
        case frameEvent::kind::ping:
        case frameEvent::kind::pong:
          FUZZ_CHECK(e.payload.size() <= 125, "control payload too long");
          break;
        case frameEvent::kind::close:
          FUZZ_CHECK(e.payload.size() <= 123, "close reason too long");
          ended = true;
          break;
        case frameEvent::kind::failure:
          FUZZ_CHECK(e.code == 1002 || e.code == 1007 || e.code == 1009, "odd failure code");
          ended = true;
          break;
        default:
          break;
      }
      out.push_back({e.what, std::string(e.payload), e.code});
    }
  }
  return out;
}

// The messages joined from their pieces, with the control events between.
std::vector<seen> runInPieces(Murmurel::ws::frameRole role, const uint8_t* data, size_t size,
                              size_t piece) {
  Murmurel::ws::frameLimits limits;
  limits.pieces = true;
  Murmurel::ws::frameReader reader(role, limits);
  std::vector<seen> out;
  std::string message;
  for (size_t at = 0; at < size; at += piece) {
    size_t take = std::min(piece, size - at);
    reader.feed(data + at, take);
    FUZZ_CHECK(reader.buffered() <= 14 + 125 + take, "held a payload in pieces");
    for (frameEvent e = reader.next(); e.what != frameEvent::kind::none; e = reader.next()) {
      if (e.what != frameEvent::kind::text && e.what != frameEvent::kind::binary) {
        out.push_back({e.what, std::string(e.payload), e.code});
        continue;
      }
      message += e.payload;
      if (!e.last) continue;
      FUZZ_CHECK(e.what != frameEvent::kind::text || Murmurel::ws::isUtf8(message), "text not UTF-8");
      out.push_back({e.what, message, 0});
      message.clear();
    }
  }
  return out;
}

std::vector<seen> runWholeUnbounded(Murmurel::ws::frameRole role, const uint8_t* data, size_t size) {
  Murmurel::ws::frameReader reader(role, {~size_t{0}, ~size_t{0}});
  reader.feed(data, size);
  std::vector<seen> out;
  for (frameEvent e = reader.next(); e.what != frameEvent::kind::none; e = reader.next()) {
    out.push_back({e.what, std::string(e.payload), e.code});
  }
  return out;
}

bool failedIn(const std::vector<seen>& events) {
  return !events.empty() && events.back().what == frameEvent::kind::failure;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto role = (data[0] & 1) != 0 ? Murmurel::ws::frameRole::server : Murmurel::ws::frameRole::client;
  size_t piece = 1 + (data[0] >> 1);
  std::vector<seen> whole = run(role, data + 1, size - 1, size);
  std::vector<seen> pieces = run(role, data + 1, size - 1, piece);
  FUZZ_CHECK(whole.size() == pieces.size(), "pieces read differently from the whole");
  for (size_t i = 0; i < whole.size(); ++i) {
    FUZZ_CHECK(whole[i].what == pieces[i].what && whole[i].payload == pieces[i].payload &&
                   whole[i].code == pieces[i].code,
               "pieces read differently from the whole");
  }
  std::vector<seen> unbounded = runWholeUnbounded(role, data + 1, size - 1);
  std::vector<seen> joined = runInPieces(role, data + 1, size - 1, piece);
  if (!failedIn(unbounded) && !failedIn(joined)) {
    FUZZ_CHECK(unbounded.size() == joined.size(), "messages in pieces differ from the whole");
    for (size_t i = 0; i < joined.size(); ++i) {
      FUZZ_CHECK(unbounded[i].what == joined[i].what && unbounded[i].payload == joined[i].payload &&
                     (joined[i].what == frameEvent::kind::text ||
                      joined[i].what == frameEvent::kind::binary || unbounded[i].code == joined[i].code),
                 "messages in pieces differ from the whole");
    }
  }
  return 0;
}
