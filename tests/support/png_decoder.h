// Reads back the PNG files the writer makes, with a decoder of its own:
// libpng on Linux; on Windows, where the build has no libpng, zlib's
// inflate under a chunk reader that checks every CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::test {

struct DecodedPng {
  bool ok = false;
  std::string error;  // why not, when !ok
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> grey;  // one byte per pixel, top row first
};

// Only 8-bit greyscale images decode; anything else is an error.
DecodedPng decodeGreyPng(const std::vector<uint8_t>& file);

}  // namespace Murmurel::test
