#include "sim/common/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lcdclient/LcdRecords.h"

namespace Murmurel::test {

namespace {

uint32_t bigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct decodedPng {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> grey;  // rows without their filter bytes
  int idatBlocks = 0;
};

// Reads back what the writer makes (stored blocks only), checking every
// length, CRC, the block headers and the Adler-32 on the way.
decodedPng decode(const std::vector<uint8_t>& png) {
  decodedPng out;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_GE(png.size(), 8u);
  EXPECT_EQ(0, std::memcmp(png.data(), signature, 8));
  std::vector<uint8_t> zlib;
  std::vector<std::string> types;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t length = bigEndian(&png[at]);
    EXPECT_LE(at + 12 + length, png.size());
    std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    types.push_back(type);
    const uint8_t* data = &png[at + 8];
    EXPECT_EQ(bigEndian(data + length), Murmurel::sim::crc32(&png[at + 4], length + 4)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      out.width = bigEndian(data);
      out.height = bigEndian(data + 4);
      EXPECT_EQ(data[8], 8);   // bit depth
      EXPECT_EQ(data[9], 0);   // greyscale
      EXPECT_EQ(data[12], 0);  // no interlace
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), data, data + length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // zlib header, then stored blocks, then the Adler-32 of the raw rows.
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
  EXPECT_EQ(zlib[0] & 0x0F, 8);
  std::vector<uint8_t> raw;
  size_t z = 2;
  bool last = false;
  while (!last && z + 5 <= zlib.size()) {
    last = (zlib[z] & 1) != 0;
    EXPECT_EQ(zlib[z] & 6, 0);  // stored
    uint16_t len = static_cast<uint16_t>(zlib[z + 1] | (zlib[z + 2] << 8));
    uint16_t nlen = static_cast<uint16_t>(zlib[z + 3] | (zlib[z + 4] << 8));
    EXPECT_EQ(static_cast<uint16_t>(~len), nlen);
    raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(z + 5),
               zlib.begin() + static_cast<std::ptrdiff_t>(z + 5 + len));
    z += 5 + len;
    ++out.idatBlocks;
  }
  EXPECT_TRUE(last);
  EXPECT_EQ(z + 4, zlib.size());
  EXPECT_EQ(bigEndian(&zlib[z]), Murmurel::sim::adler32(raw.data(), raw.size()));

  EXPECT_EQ(raw.size(), static_cast<size_t>(out.width + 1) * out.height);
  for (uint32_t y = 0; y < out.height && raw.size() == static_cast<size_t>(out.width + 1) * out.height; ++y) {
    EXPECT_EQ(raw[y * (out.width + 1)], 0) << "filter byte of row " << y;
    auto row = raw.begin() + static_cast<std::ptrdiff_t>(y * (out.width + 1) + 1);
    out.grey.insert(out.grey.end(), row, row + out.width);
  }
  return out;
}

TEST(PngWriter, ChecksumsMatchTheirPublishedCheckValues) {
  const char* check = "123456789";
  EXPECT_EQ(Murmurel::sim::crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
  const char* wiki = "Wikipedia";
  EXPECT_EQ(Murmurel::sim::adler32(reinterpret_cast<const uint8_t*>(wiki), 9), 0x11E60398u);
  // Running sums continue across pieces.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(check);
  EXPECT_EQ(Murmurel::sim::crc32(bytes + 4, 5, Murmurel::sim::crc32(bytes, 4)), 0xCBF43926u);
}

TEST(PngWriter, GreyImageRoundTripsExactly) {
  std::vector<uint8_t> grey(7 * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 12);
  decodedPng png = decode(Murmurel::sim::encodeGreyPng(7, 3, grey.data()));
  EXPECT_EQ(png.width, 7u);
  EXPECT_EQ(png.height, 3u);
  EXPECT_EQ(png.grey, grey);
  EXPECT_EQ(png.idatBlocks, 1);
}

TEST(PngWriter, LargeImagesSpanSeveralStoredBlocks) {
  // 400 x 400 is 160400 raw bytes: three blocks of at most 65535.
  std::vector<uint8_t> grey(400 * 400);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 251);
  decodedPng png = decode(Murmurel::sim::encodeGreyPng(400, 400, grey.data()));
  EXPECT_EQ(png.idatBlocks, 3);
  EXPECT_EQ(png.grey, grey);
}

TEST(PngWriter, FrameBytesAbove128AreWhiteTheRestBlack) {
  LcdScreenBitmap frame;
  frame.pixels[0] = 129;                       // top left: lit
  frame.pixels[1] = 128;                       // dark: 128 is not above
  frame.pixels[kLcdWidth - 1] = 255;           // top right
  frame.pixels[kLcdWidth * kLcdHeight - 1] = 200;  // bottom right
  frame.pixels[kLcdWidth * (kLcdHeight - 1)] = 7;  // bottom left, dark
  decodedPng png = decode(Murmurel::sim::encodePixelsPng(kLcdWidth, kLcdHeight, frame.pixels));
  ASSERT_EQ(png.width, 160u);
  ASSERT_EQ(png.height, 43u);
  std::vector<uint8_t> expected(160 * 43, 0);
  expected[0] = 255;
  expected[159] = 255;
  expected[160 * 43 - 1] = 255;
  EXPECT_EQ(png.grey, expected);
}

TEST(PngWriter, ScaledPixelsBecomeSquares) {
  const uint8_t pixels[2 * 2] = {255, 0, 0, 129};
  decodedPng png = decode(Murmurel::sim::encodePixelsPng(2, 2, pixels, 3));
  ASSERT_EQ(png.width, 6u);
  ASSERT_EQ(png.height, 6u);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      bool lit = (x < 3) == (y < 3);
      EXPECT_EQ(png.grey[y * 6 + x], lit ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(PngWriter, RefusesEmptyAndOversizedImages) {
  const uint8_t pixel = 0;
  EXPECT_TRUE(Murmurel::sim::encodeGreyPng(0, 5, &pixel).empty());
  EXPECT_TRUE(Murmurel::sim::encodeGreyPng(5, 0, &pixel).empty());
  EXPECT_TRUE(Murmurel::sim::encodePixelsPng(1, 1, &pixel, 0).empty());
  EXPECT_TRUE(Murmurel::sim::encodePixelsPng(1u << 14, 1, &pixel, 4).empty());
  EXPECT_FALSE(Murmurel::sim::writePixelsPng("", kLcdWidth, kLcdHeight, LcdScreenBitmap{}.pixels));
}

}  // namespace

}  // namespace Murmurel::test
