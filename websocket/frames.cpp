/*
 * Turns a byte stream into WebSocket frame events, and payloads back into frames.
 * frameReader::feed() collects bytes in input_, and next() parses them from offset_, giving one
 * event a call until it returns none for want of bytes. Whole messages are joined in message_ and
 * checked with isUtf8(); with limits_.pieces set, piece() hands the data out as it arrives and
 * utf8Stream carries a split character over to the next piece. Control frames have control_ to
 * themselves in both modes, so they can come in the middle of a message. The first failure or
 * close is final: after it feed() ignores its input and next() returns none.
 */
#include "websocket/frames.h"

#include <algorithm>
#include <cstring>

namespace Murmurel::ws {

namespace {

bool isControl(uint8_t op) { return (op & 0x8) != 0; }

// Judges codes received in a close frame. 1005 is refused, since it stands for "no code given" and
// is not sent, while the range 3000 to 4999 is accepted as a whole.
bool closeCodeAllowed(uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  switch (code) {
    case 1000:
    case 1001:
    case 1002:
    case 1003:
    case 1007:
    case 1008:
    case 1009:
    case 1010:
    case 1011:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t point;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms. From
    // 0xC2 on a two-byte character is at least 0x80, so length 2 needs no check below.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      point = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      point = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      point = c & 0x07u;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t j = 1; j < length; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return false;
      point = (point << 6) | (s[i + j] & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past the end of Unicode. E0 80 AF decodes to
    // 0x2F, below 0x800; ED A0 80 gives 0xD800; F4 90 80 80 gives 0x110000.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Applies the rules of isUtf8() but keeps its place in need_, length_ and point_, so a character
// may begin in one call and end in a later one. True means only that nothing was wrong so far; at
// the end of a message complete() has to be asked too.
bool utf8Stream::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (need_ > 0) {
      if ((c & 0xC0) != 0x80) return false;
      point_ = (point_ << 6) | (c & 0x3Fu);
      if (--need_ > 0) continue;
      if ((length_ == 3 && point_ < 0x800) || (length_ == 4 && point_ < 0x10000) ||
          point_ > 0x10FFFF || (point_ >= 0xD800 && point_ <= 0xDFFF)) {
        return false;
      }
      continue;
    }
    if (c < 0x80) continue;
    if (c >= 0xC2 && c <= 0xDF) {
      length_ = 2;
      point_ = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length_ = 3;
      point_ = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length_ = 4;
      point_ = c & 0x07u;
    } else {
      return false;
    }
    need_ = length_ - 1;
  }
  return true;
}

frameReader::frameReader(frameRole role, frameLimits limits) : role_(role), limits_(limits) {}

// Hands out what has arrived of the current frame, at most frameLeft_ bytes, so bytes of the next
// frame stay in input_. The result replaces message_, and the caller must have used the previous
// piece by then.
frameEvent frameReader::piece(const uint8_t* bytes, size_t available) {
  size_t size = static_cast<size_t>(std::min<uint64_t>(available, frameLeft_));
  message_.assign(reinterpret_cast<const char*>(bytes), size);
  if (frameMasked_) {
    for (size_t i = 0; i < size; ++i) {
      // The mask runs on across the pieces of a frame: after a piece of 5 bytes the next one
      // begins with maskKey_[1].
      message_[i] = static_cast<char>(message_[i] ^ maskKey_[(maskAt_ + i) % 4]);
    }
  }
  maskAt_ += size;
  offset_ += size;
  frameLeft_ -= size;
  frameEvent event;
  event.what = messageKind_ == opcode::text ? frameEvent::kind::text : frameEvent::kind::binary;
  // The last piece needs both the end of the frame and its final bit. If only the frame ends,
  // inMessage_ stays set and a continuation is expected.
  event.last = frameLeft_ == 0 && frameFinal_;
  if (frameLeft_ == 0) inFrame_ = false;
  if (messageKind_ == opcode::text) {
    if (!utf8_.feed(message_)) return fail(kCloseInvalidData, "text message not UTF-8");
    if (event.last && !utf8_.complete()) return fail(kCloseInvalidData, "text message not UTF-8");
  }
  if (event.last) inMessage_ = false;
  event.payload = message_;
  return event;
}

void frameReader::feed(const void* data, size_t size) {
  if (failed_ || closed_) return;
  // Drop what earlier events consumed before their views could be held.
  if (offset_ > 0 && offset_ >= input_.size() / 2) {
    input_.erase(0, offset_);
    offset_ = 0;
  }
  input_.append(static_cast<const char*>(data), size);
}

// Marks the reader as failed for good and discards its buffers. Callers return the event at once,
// as nothing parsed so far is valid any more.
frameEvent frameReader::fail(uint16_t code, const char* reason) {
  failed_ = true;
  input_.clear();
  offset_ = 0;
  message_.clear();
  frameEvent event;
  event.what = frameEvent::kind::failure;
  event.code = code;
  event.reason = reason;
  return event;
}

frameEvent frameReader::next() {
  while (!failed_ && !closed_) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input_.data()) + offset_;
    size_t available = input_.size() - offset_;
    if (inFrame_) {
      if (available == 0) return {};
      return piece(bytes, available);
    }
    // offset_ moves only when a header is accepted in pieces mode or a whole frame is there. Each
    // earlier return of none leaves it alone, so the next call parses the same header again from
    // its first byte.
    if (available < 2) return {};
    uint8_t first = bytes[0], second = bytes[1];
    if ((first & 0x70) != 0) return fail(kCloseProtocolError, "reserved bits set");
    bool final = (first & 0x80) != 0;
    uint8_t op = first & 0x0F;
    bool masked = (second & 0x80) != 0;
    // A client has to mask its frames and a server must not, so the bit has to agree with the side
    // that reads.
    if (masked != (role_ == frameRole::server)) {
      return fail(kCloseProtocolError, role_ == frameRole::server ? "client frame not masked"
                                                                  : "server frame masked");
    }
    if (op != 0x0 && op != 0x1 && op != 0x2 && op != 0x8 && op != 0x9 && op != 0xA) {
      return fail(kCloseProtocolError, "unknown opcode");
    }
    uint64_t length = second & 0x7F;
    size_t header = 2;
    if (length == 126) {
      if (available < 4) return {};
      length = (uint64_t{bytes[2]} << 8) | bytes[3];
      header = 4;
    } else if (length == 127) {
      if (available < 10) return {};
      length = 0;
      // High byte first: 00 00 00 00 05 F5 E1 00 gives 100000000.
      for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
      header = 10;
      if ((length >> 63) != 0) return fail(kCloseProtocolError, "frame length with top bit set");
    }
    if (isControl(op)) {
      if (!final) return fail(kCloseProtocolError, "fragmented control frame");
      if (length > 125) return fail(kCloseProtocolError, "control frame too long");
    } else {
      // inMessage_ tells whether a message is open. Control frames skip both checks, which lets a
      // ping pass between two pieces.
      if (op == 0x0 && !inMessage_) return fail(kCloseProtocolError, "continuation without a start");
      if (op != 0x0 && inMessage_) return fail(kCloseProtocolError, "new message inside a message");
    }
    if (!isControl(op) && limits_.pieces) {
      // The payload is handed out as it comes, not held.
      if (masked) header += 4;
      if (available < header) return {};
      frameMasked_ = masked;
      if (masked) std::memcpy(maskKey_, bytes + header - 4, 4);
      maskAt_ = 0;
      offset_ += header;
      // Only the first frame of a message sets the kind and resets the UTF-8 state; a continuation
      // keeps both, so a character may span two frames.
      if (op != 0x0) {
        messageKind_ = static_cast<opcode>(op);
        utf8_.reset();
      }
      inMessage_ = true;
      frameFinal_ = final;
      frameLeft_ = length;
      // With bytes to come, the loop goes round and piece() delivers what is already there. An
      // empty frame that is not final only moves offset_.
      inFrame_ = length > 0;
      // An empty frame: an empty piece, which only matters when it ends
      // the message.
      if (length == 0 && final) return piece(bytes + header, 0);
      continue;
    }
    if (!isControl(op)) {
      if (length > limits_.maxFrame) return fail(kCloseTooBig, "frame too large");
      // A first frame counts from zero, because message_ may still hold the previous message. For
      // a continuation the earlier pieces count: with 200 held and a limit of 250, a length of 51
      // fails.
      size_t have = op == 0x0 ? message_.size() : 0;
      if (length > limits_.maxMessage - have) return fail(kCloseTooBig, "message too large");
    }
    if (masked) header += 4;
    // The header is tested first so that the subtraction cannot wrap below zero.
    if (available < header || available - header < length) return {};
    const uint8_t* key = masked ? bytes + header - 4 : nullptr;
    const char* payload = reinterpret_cast<const char*>(bytes + header);
    size_t size = static_cast<size_t>(length);
    offset_ += header + size;

    // With a buffer of its own, a ping between two pieces leaves the half-built message_ as it is.
    std::string& target = isControl(op) ? control_ : message_;
    if (isControl(op)) target.clear();
    if (op == 0x1 || op == 0x2) {
      message_.clear();
      messageKind_ = static_cast<opcode>(op);
    }
    size_t start = target.size();
    target.append(payload, size);
    if (key != nullptr) {
      // The key starts afresh with each frame while the bytes are added behind earlier pieces,
      // hence start + i for the text but i % 4 for the key.
      for (size_t i = 0; i < size; ++i) target[start + i] = static_cast<char>(target[start + i] ^ key[i % 4]);
    }

    frameEvent event;
    if (!isControl(op)) {
      inMessage_ = !final;
      if (!final) continue;
      // Checked only on the joined message, since a single piece may well end inside a character.
      if (messageKind_ == opcode::text && !isUtf8(message_)) {
        return fail(kCloseInvalidData, "text message not UTF-8");
      }
      event.what = messageKind_ == opcode::text ? frameEvent::kind::text : frameEvent::kind::binary;
      event.payload = message_;
      return event;
    }
    if (op == 0x9 || op == 0xA) {
      event.what = op == 0x9 ? frameEvent::kind::ping : frameEvent::kind::pong;
      event.payload = control_;
      return event;
    }
    // Close.
    event.what = frameEvent::kind::close;
    event.code = kCloseNoStatus;
    if (control_.size() == 1) return fail(kCloseProtocolError, "close payload of one byte");
    if (control_.size() >= 2) {
      // High byte first, so 03 E8 is 1000. The casts to uint8_t keep a char above 0x7F from being
      // widened as a negative number.
      event.code = static_cast<uint16_t>((static_cast<uint8_t>(control_[0]) << 8) |
                                         static_cast<uint8_t>(control_[1]));
      if (!closeCodeAllowed(event.code)) return fail(kCloseProtocolError, "close code not allowed");
      std::string_view reason(control_.data() + 2, control_.size() - 2);
      if (!isUtf8(reason)) return fail(kCloseInvalidData, "close reason not UTF-8");
      event.payload = reason;
    }
    closed_ = true;
    return event;
  }
  return {};
}

// Appends to out, so several frames can be queued one behind the other. A null maskKey writes an
// unmasked frame, as a server sends it. A control payload must already fit in 125 bytes.
void writeFrame(std::string& out, opcode kind, std::string_view payload, const uint8_t* maskKey,
                bool final) {
  // The longest header: 2 bytes, 8 of length and 4 of mask key.
  uint8_t header[14];
  size_t size = 0;
  header[size++] = static_cast<uint8_t>((final ? 0x80 : 0) | static_cast<uint8_t>(kind));
  uint8_t maskBit = maskKey != nullptr ? 0x80 : 0;
  uint64_t length = payload.size();
  if (length < 126) {
    header[size++] = static_cast<uint8_t>(maskBit | length);
  } else if (length <= 0xFFFF) {
    header[size++] = static_cast<uint8_t>(maskBit | 126);
    header[size++] = static_cast<uint8_t>(length >> 8);
    header[size++] = static_cast<uint8_t>(length);
  } else {
    header[size++] = static_cast<uint8_t>(maskBit | 127);
    for (int i = 7; i >= 0; --i) header[size++] = static_cast<uint8_t>(length >> (8 * i));
  }
  if (maskKey != nullptr) {
    std::memcpy(header + size, maskKey, 4);
    size += 4;
  }
  out.append(reinterpret_cast<const char*>(header), size);
  // Taken after the header was added, so masking touches neither the header nor frames queued
  // earlier.
  size_t start = out.size();
  out.append(payload.data(), payload.size());
  if (maskKey != nullptr) {
    for (size_t i = 0; i < payload.size(); ++i) {
      out[start + i] = static_cast<char>(out[start + i] ^ maskKey[i % 4]);
    }
  }
}

// Two bytes of code leave 123 for the reason. With 122 x and a two-byte character the cut at 123
// would fall on the second byte, so it moves back to 122 and drops the character whole.
std::string closePayload(uint16_t code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  // A control frame holds 125 bytes; cut the reason at a character start.
  size_t keep = std::min<size_t>(reason.size(), 123);
  while (keep > 0 && keep < reason.size() && (static_cast<uint8_t>(reason[keep]) & 0xC0) == 0x80) --keep;
  payload.append(reason.data(), keep);
  return payload;
}

}  // namespace Murmurel::ws
