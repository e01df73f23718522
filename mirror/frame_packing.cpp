/*
 * Reduces a frame from a byte to a bit per pixel, and turns bytes into base64 text.
 */
#include "mirror/frame_packing.h"

#include "platform/outside_components.h"

namespace Murmurel {

packedFrame packFrame(const uint8_t (&pixels)[kLcdWidth * kLcdHeight]) {
  // Eight pixels to a byte without branches: the pass packs every frame.
  static_assert(kLcdWidth * kLcdHeight % 8 == 0, "whole bytes");
  packedFrame packed{};
  for (size_t byte = 0; byte < packed.size(); ++byte) {
    const uint8_t* eight = pixels + byte * 8;
    unsigned bits = 0;
    for (unsigned k = 0; k < 8; ++k) {
      // Shifting before adding puts the first pixel in the top bit: with the first and last of
      // eight lit, the byte is 0x81.
      bits = (bits << 1) | static_cast<unsigned>(eight[k] > platform::kLcdLitThreshold);
    }
    packed[byte] = static_cast<uint8_t>(bits);
  }
  return packed;
}

std::string base64Encode(const uint8_t* data, size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Three bytes become four characters, a started group counting as whole: 860 bytes need 862 / 3
  // * 4 = 1148.
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    // Absent bytes count as zero bits and show as padding: 0x4D alone gives "TQ==".
    text.push_back(i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back(i + 2 < size ? kAlphabet[group & 63] : '=');
  }
  return text;
}

}  // namespace Murmurel
