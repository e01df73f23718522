// The LCD frame as the browser gets it: 160 x 43 pixels, 1 bit each, row
// by row from the top, the leftmost pixel in the top bit of each byte; a
// set bit is a lit pixel (a value above 128, as the LCD shows it). Sent as
// base64 in the stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

inline constexpr size_t kPackedFrameBytes = (kLcdWidth * kLcdHeight + 7) / 8;
using packedFrame = std::array<uint8_t, kPackedFrameBytes>;

packedFrame packFrame(const uint8_t (&pixels)[kLcdWidth * kLcdHeight]);
std::string base64Encode(const uint8_t* data, size_t size);

}  // namespace Murmurel
