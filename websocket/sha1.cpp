/*
 * Computes SHA-1 over input that may arrive in pieces of any size. update gathers bytes in
 * pending_ and runs block on each full 64, which folds them into state_. finish sends its padding
 * through the same update, so it changes the state and must come last, once per object.
 */
#include "websocket/sha1.h"

#include <cstring>

namespace Murmurel::ws {

namespace {

uint32_t rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

sha1::sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void sha1::block(const uint8_t* bytes) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    // SHA-1 words are big-endian; shifting bytes gives the same value on any host.
    w[i] = (uint32_t{bytes[4 * i]} << 24) | (uint32_t{bytes[4 * i + 1]} << 16) |
           (uint32_t{bytes[4 * i + 2]} << 8) | uint32_t{bytes[4 * i + 3]};
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t next = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = next;
  }
  // Adding to the old state, not replacing it, chains each block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void sha1::update(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  totalBytes_ += size;
  while (size > 0) {
    size_t take = std::min(size, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes, take);
    pendingSize_ += take;
    bytes += take;
    size -= take;
    // Emptying a full buffer at once keeps pendingSize_ below 64 between calls, so take is never
    // zero.
    if (pendingSize_ == pending_.size()) {
      block(pending_.data());
      pendingSize_ = 0;
    }
  }
}

sha1Digest sha1::finish() {
  // Taken before padding, because update also counts the padding bytes. For a 24-character key
  // plus the 36 of kGuid this is 480; the 0x80 makes 61 bytes, zeros fill that block and 56 bytes
  // of the next, and the length ends it.
  uint64_t bits = totalBytes_ * 8;
  const uint8_t one = 0x80;
  update(&one, 1);
  const uint8_t zero = 0;
  while (pendingSize_ != 56) update(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  update(length, sizeof length);
  sha1Digest digest{};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) {
      digest[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    }
  }
  return digest;
}

sha1Digest sha1::of(std::string_view text) {
  sha1 hash;
  hash.update(text);
  return hash.finish();
}

}  // namespace Murmurel::ws
