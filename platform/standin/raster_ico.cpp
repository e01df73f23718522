/*
 * Turns the bytes of an icon file into one image with colours and a mask. LoadIcoFile gathers the
 * bytes and hands them to DecodeIco, which ranks the directory's entries by fit and tries them in
 * that order. Each entry goes to DecodePng or DecodeBmp according to its leading bytes, not to
 * anything the directory says. A decoder fills a local icon and moves it to the caller at success,
 * so a failed entry leaves no trace for the next one.
 */
#include "platform/standin/raster_ico.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/text.h"

namespace Murmurel::platform::raster {

namespace {

constexpr int kLargestSide = 256;
constexpr size_t kLargestFile = 4u << 20;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return size >= 8 && std::equal(kSignature, kSignature + 8, data);
}

// A BMP entry: a BITMAPINFOHEADER, the colour table, the XOR image and the
// AND mask, rows bottom-up, the header's height counting both images.
bool DecodeBmp(const uint8_t* data, size_t size, IconObject* out) {
  if (size < 40) return false;
  uint32_t headerSize = U32(data);
  if (headerSize < 40 || headerSize > size) return false;
  auto width = static_cast<int32_t>(U32(data + 4));
  auto doubleHeight = static_cast<int32_t>(U32(data + 8));
  uint16_t bits = U16(data + 14);
  uint32_t compression = U32(data + 16);
  uint32_t colorsUsed = U32(data + 32);
  int32_t height = doubleHeight / 2;
  if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) return false;
  if (compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

  size_t paletteCount = 0;
  if (bits <= 8) {
    // A count of zero means a full table, 16 entries at 4 bits. The count also fixes where the
    // image starts, so it is kept even if larger than the depth can index.
    paletteCount = colorsUsed != 0 ? colorsUsed : (1u << bits);
    if (paletteCount > 256) return false;
  }
  auto w = static_cast<size_t>(width);
  auto h = static_cast<size_t>(height);
  // Rows are padded to four bytes: 20 pixels at 4 bits are 80 bits, giving a stride of 12, and
  // their mask row takes 4.
  size_t xorStride = ((w * bits + 31) / 32) * 4;
  size_t andStride = ((w + 31) / 32) * 4;
  size_t paletteAt = headerSize;
  size_t xorAt = paletteAt + paletteCount * 4;
  size_t andAt = xorAt + xorStride * h;
  // The colour image ends where the mask begins, so this one test covers the table and every
  // colour row read below.
  if (xorAt > size || andAt > size) return false;
  bool hasMask = andAt + andStride * h <= size;
  // Only a 32-bit entry can do without its mask: its alpha replaces it.
  if (!hasMask && bits != 32) return false;

  IconObject icon;
  icon.width = width;
  icon.height = height;
  icon.color.assign(w * h, 0);
  icon.mask.assign(w * h, 0);
  bool anyAlpha = false;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = data + xorAt + (h - 1 - y) * xorStride;
    const uint8_t* maskRow = data + andAt + (h - 1 - y) * andStride;
    for (size_t x = 0; x < w; ++x) {
      uint32_t argb = 0;
      if (bits <= 8) {
        size_t bitAt = x * bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 gives bit 12, so byte 1
        // shifted by 0, its low half.
        unsigned index = (row[bitAt / 8] >> (8 - bits - (bitAt % 8))) & ((1u << bits) - 1u);
        // An index beyond a short table leaves the pixel black instead of reading image bytes as a
        // colour.
        if (index < paletteCount) {
          const uint8_t* entry = data + paletteAt + index * 4;
          argb = (static_cast<uint32_t>(entry[2]) << 16) | (static_cast<uint32_t>(entry[1]) << 8) |
                 entry[0];
        }
      } else {
        const uint8_t* p = row + x * (bits / 8);
        argb = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        if (bits == 32) {
          argb |= static_cast<uint32_t>(p[3]) << 24;
          anyAlpha = anyAlpha || p[3] != 0;
        }
      }
      icon.color[y * w + x] = argb;
      if (hasMask) icon.mask[y * w + x] = (maskRow[x / 8] >> (7 - x % 8)) & 1u;
    }
  }
  // A 32-bit image whose alpha is all zero is drawn through its mask.
  icon.hasAlpha = anyAlpha;
  // With neither alpha nor mask, nothing tells which pixels show, so the entry is refused.
  if (!anyAlpha && !hasMask) return false;
  *out = std::move(icon);
  return true;
}

struct Candidate {
  size_t offset;
  size_t size;
  int score;
  int depth;
};

}  // namespace

bool DecodeIco(const uint8_t* data, size_t size, int width, int height, IconObject* out) {
  if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != 1) return false;
  size_t count = U16(data + 4);
  if (count == 0 || 6 + count * 16 > size) return false;
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;

  std::vector<Candidate> candidates;
  candidates.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + i * 16;
    // A byte cannot hold 256, so the directory writes it as 0.
    int entryWidth = entry[0] == 0 ? 256 : entry[0];
    int entryHeight = entry[1] == 0 ? 256 : entry[1];
    size_t length = U32(entry + 8);
    size_t offset = U32(entry + 12);
    // The offset is tested first so that the subtraction cannot wrap; adding offset and length
    // could, where size_t has 32 bits.
    if (offset >= size || length == 0 || length > size - offset) continue;
    int depth = IsPng(data + offset, length) ? 32 : length >= 16 ? U16(data + offset + 14) : 0;
    // Asked for 32 x 32, entries of 16 x 16 and 48 x 48 both score 32, and the depth then decides.
    int score = std::abs(entryWidth - width) + std::abs(entryHeight - height);
    candidates.push_back(Candidate{offset, length, score, depth});
  }
  // Entries equal in both score and depth keep their order in the file.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.score != b.score ? a.score < b.score : a.depth > b.depth;
                   });
  for (const Candidate& c : candidates) {
    const uint8_t* entry = data + c.offset;
    bool decoded =
        IsPng(entry, c.size) ? DecodePng(entry, c.size, out) : DecodeBmp(entry, c.size, out);
    if (decoded) return true;
  }
  return false;
}

bool LoadIcoFile(const std::u16string& path, int width, int height, IconObject* out) {
  // A NUL would cut the path short.
  if (path.find(u'\0') != std::u16string::npos) return false;
  std::string name = Utf16ToUtf8(path);
  if (name.empty()) return false;
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    // Tested before the chunk is added, so the buffer stays within the limit; a file of exactly
    // that size is accepted.
    if (bytes.size() + got > kLargestFile) {
      std::fclose(file);
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  // An empty file arrives here with size 0, which DecodeIco refuses before reading a byte.
  return DecodeIco(bytes.data(), bytes.size(), width, height, out);
}

}  // namespace Murmurel::platform::raster
