#include "sim/common/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lcdclient/LcdRecords.h"
#include "tests/support/png_decoder.h"

namespace Murmurel::test {

namespace {

TEST(PngWriter, GreyImagesRoundTripExactly) {
  struct Size {
    uint32_t width, height;
  };
  // One pixel; a few odd rows; 160400 bytes of rows, more than one deflate
  // block and than zlib's window.
  for (const Size s : {Size{1, 1}, Size{7, 3}, Size{400, 400}}) {
    std::vector<uint8_t> grey(size_t{s.width} * s.height);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i * 37) % 251);
    const DecodedPng png = decodeGreyPng(sim::encodeGreyPng(s.width, s.height, grey.data()));
    ASSERT_TRUE(png.ok) << s.width << "x" << s.height << ": " << png.error;
    EXPECT_EQ(png.width, s.width);
    EXPECT_EQ(png.height, s.height);
    EXPECT_EQ(png.grey, grey) << s.width << "x" << s.height;
  }
}

TEST(PngWriter, ADamagedFileIsRefusedByTheDecoder) {
  // Shows the decoder checks what it reads: one flipped bit in the image
  // data breaks its CRC.
  std::vector<uint8_t> grey(32 * 8, 0x55);
  std::vector<uint8_t> file = sim::encodeGreyPng(32, 8, grey.data());
  ASSERT_TRUE(decodeGreyPng(file).ok);
  ASSERT_GT(file.size(), 50u);
  file[file.size() - 20] ^= 0x01;  // inside IDAT, before the IEND chunk
  EXPECT_FALSE(decodeGreyPng(file).ok);
}

TEST(PngWriter, AFrameCompressesFarBelowItsRawSize) {
  LcdScreenBitmap frame;
  for (size_t x = 0; x < kLcdWidth; x += 3) frame.pixels[20 * kLcdWidth + x] = 255;
  const std::vector<uint8_t> file = sim::encodePixelsPng(kLcdWidth, kLcdHeight, frame.pixels, 4);
  ASSERT_TRUE(decodeGreyPng(file).ok);
  // The rows of 640 x 172 pixels alone are 110,252 bytes.
  EXPECT_LT(file.size(), 2000u);
}

TEST(PngWriter, FrameBytesAbove128AreWhiteTheRestBlack) {
  LcdScreenBitmap frame;
  frame.pixels[0] = 129;                           // top left: lit
  frame.pixels[1] = 128;                           // dark: 128 is not above
  frame.pixels[kLcdWidth - 1] = 255;               // top right
  frame.pixels[kLcdWidth * kLcdHeight - 1] = 200;  // bottom right
  frame.pixels[kLcdWidth * (kLcdHeight - 1)] = 7;  // bottom left, dark
  const DecodedPng png = decodeGreyPng(sim::encodePixelsPng(kLcdWidth, kLcdHeight, frame.pixels));
  ASSERT_TRUE(png.ok) << png.error;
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
  const DecodedPng png = decodeGreyPng(sim::encodePixelsPng(2, 2, pixels, 3));
  ASSERT_TRUE(png.ok) << png.error;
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
  EXPECT_TRUE(sim::encodeGreyPng(0, 5, &pixel).empty());
  EXPECT_TRUE(sim::encodeGreyPng(5, 0, &pixel).empty());
  EXPECT_TRUE(sim::encodePixelsPng(1, 1, &pixel, 0).empty());
  EXPECT_TRUE(sim::encodePixelsPng(1u << 14, 1, &pixel, 4).empty());
  EXPECT_FALSE(sim::writePixelsPng("", kLcdWidth, kLcdHeight, LcdScreenBitmap{}.pixels));
}

}  // namespace

}  // namespace Murmurel::test
