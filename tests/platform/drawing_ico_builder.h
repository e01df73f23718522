// Builds small .ico files in memory for the icon tests: BMP entries at 4 or
// 32 bits with their AND mask, from a function giving each pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Murmurel::test {

struct IcoPixel {
  uint32_t argb;  // 0xAARRGGBB; alpha is written only by 32-bit entries
  bool maskSet;   // AND mask bit: 1 keeps the destination
};

struct IcoEntry {
  int size;  // square
  int bits;  // 4 or 32
  std::function<IcoPixel(int x, int y)> pixel;
};

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The BMP image of one entry: header, colour table (4 bits: black, then
// white at index 15), XOR rows and AND rows, bottom-up.
inline std::vector<uint8_t> bmpImage(const IcoEntry& e) {
  std::vector<uint8_t> out;
  put32(out, 40);
  put32(out, static_cast<uint32_t>(e.size));
  put32(out, static_cast<uint32_t>(e.size * 2));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(e.bits));
  for (int i = 0; i < 6; ++i) put32(out, 0);
  if (e.bits == 4) {
    for (int i = 0; i < 16; ++i) put32(out, i == 15 ? 0x00FFFFFFu : 0u);
  }
  size_t xorStride = ((static_cast<size_t>(e.size) * e.bits + 31) / 32) * 4;
  size_t andStride = ((static_cast<size_t>(e.size) + 31) / 32) * 4;
  for (int y = e.size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(xorStride, 0);
    for (int x = 0; x < e.size; ++x) {
      IcoPixel p = e.pixel(x, y);
      if (e.bits == 4) {
        uint8_t index = (p.argb & 0xFFFFFF) != 0 ? 15 : 0;
        row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
      } else {
        row[x * 4 + 0] = static_cast<uint8_t>(p.argb);
        row[x * 4 + 1] = static_cast<uint8_t>(p.argb >> 8);
        row[x * 4 + 2] = static_cast<uint8_t>(p.argb >> 16);
        row[x * 4 + 3] = static_cast<uint8_t>(p.argb >> 24);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = e.size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(andStride, 0);
    for (int x = 0; x < e.size; ++x) {
      if (e.pixel(x, y).maskSet) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// An icon file of the given images (each already encoded, BMP or PNG).
inline std::vector<uint8_t> icoFile(
    const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
  std::vector<uint8_t> out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<uint32_t>(images.size()));
  size_t offset = 6 + 16 * images.size();
  for (const auto& [size, bytes] : images) {
    out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<uint32_t>(bytes.size()));
    put32(out, static_cast<uint32_t>(offset));
    offset += bytes.size();
  }
  for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
  return out;
}

inline std::vector<uint8_t> icoFile(const std::vector<IcoEntry>& entries) {
  std::vector<std::pair<int, std::vector<uint8_t>>> images;
  for (const IcoEntry& e : entries) images.emplace_back(e.size, bmpImage(e));
  return icoFile(images);
}

// quadrants of a 16 x 16 icon: top left white, top right transparent,
// bottom left black, bottom right inverting (mask set, white).
inline IcoPixel quadrants(int x, int y) {
  bool right = x >= 8;
  bool bottom = y >= 8;
  if (!right && !bottom) return {0xFFFFFFFFu, false};
  if (right && !bottom) return {0x00000000u, true};
  if (!right && bottom) return {0xFF000000u, false};
  return {0x00FFFFFFu, true};
}

}  // namespace Murmurel::test
