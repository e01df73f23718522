// Base64 with the standard alphabet and padding, as the WebSocket
// handshake's key and accept headers carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Murmurel::ws {

std::string base64Encode(const void* data, size_t size);
inline std::string base64Encode(std::string_view bytes) {
  return base64Encode(bytes.data(), bytes.size());
}
// Empty optional for anything but canonical padded base64 (no blanks, no
// missing padding, no stray bits in the last character).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace Murmurel::ws
