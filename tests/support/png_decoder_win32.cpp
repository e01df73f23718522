/*
 * Walks the PNG chunks by hand, checks each CRC, gathers the IDAT data and inflates it in one go
 * with zlib. Only what the project's writer produces is accepted: 8-bit greyscale, no interlacing,
 * filter 0. Any other finding returns a fresh result holding just the error, so no half-filled
 * image gets out.
 */
#include <zlib.h>

#include <cstring>

#include "tests/support/png_decoder.h"

namespace Murmurel::test {

namespace {

uint32_t bigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

DecodedPng failed(const char* why) {
  DecodedPng out;
  out.error = why;
  return out;
}

}  // namespace

DecodedPng decodeGreyPng(const std::vector<uint8_t>& file) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return failed("no signature");
  DecodedPng out;
  std::vector<uint8_t> compressed;
  bool ended = false;
  size_t at = 8;
  // 12 bytes are a chunk's length, type and CRC fields. This condition also keeps the subtraction
  // in the length check from wrapping below zero.
  while (!ended && at + 12 <= file.size()) {
    const uint32_t length = bigEndian(&file[at]);
    if (length > file.size() - at - 12) return failed("chunk past the end");
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = type + 4;
    // The CRC covers the four type bytes as well as the data, but not the length field.
    const uLong crc = crc32(0L, type, static_cast<uInt>(length + 4));
    if (bigEndian(data + length) != static_cast<uint32_t>(crc)) return failed("bad CRC");
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return failed("bad header");
      out.width = bigEndian(data);
      out.height = bigEndian(data + 4);
      if (data[8] != 8 || data[9] != 0) return failed("not 8-bit greyscale");
      if (data[10] != 0 || data[11] != 0 || data[12] != 0) return failed("unknown method");
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The IDAT chunks together form one zlib stream, so they are joined before inflating.
      compressed.insert(compressed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
    // Chunks of other types are skipped once their CRC matches. The 13-byte IHDR at 8 leads to 8 +
    // 12 + 13 = 33.
    at += 12 + length;
  }
  if (!ended || at != file.size()) return failed("no end or bytes after it");
  // Also catches a missing IHDR, which leaves both sizes 0. The upper bound keeps the raw size
  // near 1 GiB, within a 32-bit uLongf.
  if (out.width == 0 || out.height == 0 || out.width > (1u << 15) || out.height > (1u << 15)) {
    return failed("bad size");
  }
  // Each row: a filter byte, then the pixels; the writer uses filter 0.
  const size_t rowBytes = size_t{out.width} + 1;
  std::vector<uint8_t> raw(rowBytes * out.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // Too much data makes uncompress fail; too little shows in the size it writes back.
  if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      rawSize != raw.size()) {
    return failed("bad image data");
  }
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = &raw[y * rowBytes];
    if (row[0] != 0) return failed("unsupported filter");
    out.grey.insert(out.grey.end(), row + 1, row + rowBytes);
  }
  out.ok = true;
  return out;
}

}  // namespace Murmurel::test
