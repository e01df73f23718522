// SHA-1, only for the WebSocket handshake's Sec-WebSocket-Accept, where the
// protocol fixes it; never for anything that must stay secret. Our own,
// because no system library offers one on both builds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Murmurel::ws {

using sha1Digest = std::array<uint8_t, 20>;

class sha1 {
 public:
  sha1();
  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The digest of everything given; the object is spent afterwards.
  sha1Digest finish();

  static sha1Digest of(std::string_view text);

 private:
  void block(const uint8_t* bytes);

  std::array<uint32_t, 5> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace Murmurel::ws
