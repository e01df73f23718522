#include "mirror/frame_packing.h"

#include "platform/outside_components.h"

namespace Murmurel {

packedFrame packFrame(const uint8_t (&pixels)[kLcdWidth * kLcdHeight]) {
  packedFrame packed{};
  for (size_t i = 0; i < kLcdWidth * kLcdHeight; ++i) {
    if (pixels[i] > platform::kLcdLitThreshold)
      packed[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  }
  return packed;
}

std::string base64Encode(const uint8_t* data, size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back(i + 2 < size ? kAlphabet[group & 63] : '=');
  }
  return text;
}

}  // namespace Murmurel
