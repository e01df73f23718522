// A small PNG encoder for looking at frames: 8-bit greyscale, compressed
// and checksummed by zlib on both builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::sim {

// Encodes width x height grey bytes (row-major, top row first) as a PNG file
// image. Empty when a side is zero or the image would not fit in memory.
std::vector<uint8_t> encodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey);

// LCD pixels of any size (row-major, top row first), each pixel a square of
// scale x scale: a byte above the LCD's lit threshold (platform/
// outside_components.h) is lit (white), the rest dark (black).
std::vector<uint8_t> encodePixelsPng(uint32_t width, uint32_t height, const uint8_t* pixels,
                                     uint32_t scale = 1);

// The same written to a file; false when encoding or writing fails.
bool writePixelsPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                    uint32_t scale = 1);

}  // namespace Murmurel::sim
