#include "sim/common/png_writer.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/outside_components.h"

namespace Murmurel::sim {

namespace {

// PNG allows sides up to 2^31 - 1; frames and snapshots are far smaller, and
// this keeps every size computation well inside 32 bits per side.
constexpr uint32_t kMaxSide = 1u << 15;

std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// One chunk: length, type, data, CRC over type and data.
void putChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out{0x78, 0x01};
  size_t at = 0;
  do {
    size_t length = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  putBigEndian(out, adler32(raw.data(), raw.size()));
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc) {
  static const std::array<uint32_t, 256> table = makeCrcTable();
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; ++i) {
    c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  }
  return ~c;
}

uint32_t adler32(const uint8_t* data, size_t length, uint32_t adler) {
  constexpr uint32_t kBase = 65521;
  uint32_t a = adler & 0xFFFFu;
  uint32_t b = adler >> 16;
  for (size_t i = 0; i < length; ++i) {
    a = (a + data[i]) % kBase;
    b = (b + a) % kBase;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> encodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || grey == nullptr) {
    return {};
  }
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(width + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type None
    const uint8_t* row = grey + static_cast<size_t>(y) * width;
    raw.insert(raw.end(), row, row + width);
  }

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", storedZlib(raw));
  putChunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> encodePixelsPng(uint32_t width, uint32_t height, const uint8_t* pixels,
                                     uint32_t scale) {
  if (pixels == nullptr || scale == 0 || scale > 64) return {};
  uint64_t outWidth = static_cast<uint64_t>(width) * scale;
  uint64_t outHeight = static_cast<uint64_t>(height) * scale;
  if (outWidth == 0 || outHeight == 0 || outWidth > kMaxSide || outHeight > kMaxSide) return {};
  std::vector<uint8_t> grey(static_cast<size_t>(outWidth * outHeight));
  for (uint64_t y = 0; y < outHeight; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y / scale) * width;
    for (uint64_t x = 0; x < outWidth; ++x) {
      grey[static_cast<size_t>(y * outWidth + x)] = row[x / scale] > platform::kLcdLitThreshold ? 255 : 0;
    }
  }
  return encodeGreyPng(static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight), grey.data());
}

bool writePixelsPng(const std::string& path, uint32_t width, uint32_t height,
                    const uint8_t* pixels, uint32_t scale) {
  return writeFile(path, encodePixelsPng(width, height, pixels, scale));
}

}  // namespace Murmurel::sim
