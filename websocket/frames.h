// WebSocket framing without a socket: a reader that is fed bytes and hands
// out whole messages and control frames, and a writer that turns a payload
// into a frame. One reader serves both ends; its role says which masking
// the peer must use (a client's frames are masked, a server's are not).
//
// Everything a peer sends is checked: reserved bits, opcodes, control
// frames longer than 125 bytes or fragmented, continuations out of order,
// a frame or a message beyond the limits (refused from its header, before
// its payload is waited for), a 64-bit length with its top bit set, text
// that is not UTF-8, close codes the protocol forbids. A failure is final
// and names the close code to answer with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Murmurel::ws {

enum class opcode : uint8_t {
  continuation = 0x0,
  text = 0x1,
  binary = 0x2,
  close = 0x8,
  ping = 0x9,
  pong = 0xA
};

// Close codes we send or check for.
inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseGoingAway = 1001;
inline constexpr uint16_t kCloseProtocolError = 1002;
inline constexpr uint16_t kCloseNoStatus = 1005;  // never on the wire
inline constexpr uint16_t kCloseInvalidData = 1007;
inline constexpr uint16_t kCloseTooBig = 1009;

struct frameLimits {
  size_t maxFrame = 8 * 1024 * 1024;    // payload of one frame
  size_t maxMessage = 8 * 1024 * 1024;  // a whole message, all its frames
  // Data messages in pieces, as their bytes come, whatever their size:
  // the two limits above are then the owner's to apply (a reader of its
  // own that keeps only what it bounds, or a buffer).
  bool pieces = false;
};

enum class frameRole { client, server };

struct frameEvent {
  enum class kind { none, text, binary, ping, pong, close, failure };
  kind what = kind::none;
  // The message, the control payload or the close reason; valid until the
  // reader is next fed or asked.
  std::string_view payload;
  // close: the peer's code (kCloseNoStatus when it sent none);
  // failure: the code to close with.
  uint16_t code = 0;
  // failure: why, for the log.
  const char* reason = "";
  // text, binary: the message's last piece (always, unless in pieces).
  bool last = true;
};

// Checks UTF-8 given in pieces that may split a character.
class utf8Stream {
 public:
  // False once the bytes so far are not UTF-8.
  bool feed(std::string_view bytes);
  // The bytes so far end at a character's end.
  bool complete() const { return need_ == 0; }
  void reset() { need_ = 0; }

 private:
  int need_ = 0;    // continuation bytes still due
  int length_ = 0;  // of the character under way
  uint32_t point_ = 0;
};

class frameReader {
 public:
  // `role` is this end: a client reads a server's unmasked frames.
  explicit frameReader(frameRole role, frameLimits limits = {});

  // Bytes as they came from the socket, any piece at a time.
  void feed(const void* data, size_t size);
  // The next whole message or control frame; kind::none when more bytes
  // are needed. After a failure or a close every call gives kind::none.
  frameEvent next();
  bool failed() const { return failed_; }
  // Bytes held for frames not yet whole; never more than a header and a
  // frame past the limit.
  size_t buffered() const { return input_.size() - offset_; }

 private:
  frameEvent fail(uint16_t code, const char* reason);

  const frameRole role_;
  const frameLimits limits_;
  std::string input_;
  size_t offset_ = 0;
  std::string message_;
  std::string control_;
  // In pieces: what is left of the data frame under way.
  frameEvent piece(const uint8_t* bytes, size_t available);
  uint64_t frameLeft_ = 0;
  bool inFrame_ = false;
  bool frameFinal_ = false;
  uint8_t maskKey_[4] = {0, 0, 0, 0};
  bool frameMasked_ = false;
  size_t maskAt_ = 0;
  utf8Stream utf8_;
  bool inMessage_ = false;
  opcode messageKind_ = opcode::text;
  bool failed_ = false;
  bool closed_ = false;
};

// Appends one frame to `out`. A client masks with `maskKey` (4 bytes); a
// server passes null. `final` false starts or continues a fragmented
// message (then `kind` is text or binary for the first piece and
// continuation after).
void writeFrame(std::string& out, opcode kind, std::string_view payload, const uint8_t* maskKey,
                bool final = true);
// A close frame's payload: the code, then the reason cut to what fits.
std::string closePayload(uint16_t code, std::string_view reason);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool isUtf8(std::string_view text);

}  // namespace Murmurel::ws
