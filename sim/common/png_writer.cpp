/*
 * Encodes 8-bit grey images as PNG and writes them to disk. Pixel data is first enlarged and
 * turned into pure black and white, then goes through the general grey encoder, which packs the
 * rows, compresses them and wraps them in chunks. A failure on the way travels as an empty byte
 * vector, which the file writer turns into false.
 */
#include "sim/common/png_writer.h"

#include <zlib.h>

#include <fstream>

#include "platform/outside_components.h"

namespace Murmurel::sim {

namespace {

// PNG allows sides up to 2^31 - 1; frames and snapshots are far smaller, and
// this keeps every size computation well inside 32 bits per side.
constexpr uint32_t kMaxSide = 1u << 15;

// PNG stores its integers with the high byte first, whatever the machine's own order: 25 becomes
// 00 00 00 19.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// One chunk: length, type, data, CRC over type and data.
void putChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  // The checksum starts at the type and leaves out the length, so this position must be taken
  // between the two writes.
  size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  putBigEndian(out, static_cast<uint32_t>(crc));
}

// The rows as one zlib stream (deflate and Adler-32), as PNG wants them.
// Empty when zlib fails.
std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw) {
  // Room for the worst case, so one call is enough. size goes in as the capacity and comes back as
  // the length used, to which the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Checked before opening, because opening truncates: a failed encoding leaves an existing file
  // as it was.
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check after it also catches late write errors,
  // as well as a failed open.
  file.close();
  return !file.fail();
}

}  // namespace

// grey must hold width * height bytes, row after row without padding. Zero or too large sides and
// a null pointer give an empty result.
std::vector<uint8_t> encodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || grey == nullptr) {
    return {};
  }
  std::vector<uint8_t> raw;
  // One byte more per row for its filter type: a 3 by 2 image packs into 8 bytes.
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
  const std::vector<uint8_t> compressed = deflated(raw);
  if (compressed.empty()) return {};
  putChunk(png, "IDAT", compressed);
  putChunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> encodePixelsPng(uint32_t width, uint32_t height, const uint8_t* pixels,
                                     uint32_t scale) {
  if (pixels == nullptr || scale == 0 || scale > 64) return {};
  // Multiplied in 64 bits so that a huge side cannot wrap round and pass the limit: 2^31 + 1 times
  // 2 would become 2 in 32 bits.
  uint64_t outWidth = static_cast<uint64_t>(width) * scale;
  uint64_t outHeight = static_cast<uint64_t>(height) * scale;
  if (outWidth == 0 || outHeight == 0 || outWidth > kMaxSide || outHeight > kMaxSide) return {};
  std::vector<uint8_t> grey(static_cast<size_t>(outWidth * outHeight));
  for (uint64_t y = 0; y < outHeight; ++y) {
    // Integer division repeats each source pixel: at scale 3, output rows 0 to 2 read row 0 and
    // rows 3 to 5 read row 1. Columns work the same way.
    const uint8_t* row = pixels + static_cast<size_t>(y / scale) * width;
    for (uint64_t x = 0; x < outWidth; ++x) {
      // A pixel equal to the threshold stays black; only a higher one turns white.
      grey[static_cast<size_t>(y * outWidth + x)] =
          row[x / scale] > platform::kLcdLitThreshold ? 255 : 0;
    }
  }
  return encodeGreyPng(static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight),
                       grey.data());
}

// False covers refused arguments, failed compression and failed writing alike.
bool writePixelsPng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                    uint32_t scale) {
  return writeFile(path, encodePixelsPng(width, height, pixels, scale));
}

}  // namespace Murmurel::sim
