/*
 * Lights single pixels in a 160 by 43 frame and checks the text drawing made from it, where one
 * character stands for two pixel rows. Forty-three rows give 22 lines, the last holding a single
 * row. The boxed drawing is then compared with the plain one, and three priority values are
 * checked for their names.
 */
#include "sim/lcdmanager/frame_art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

constexpr const char* kUpper = "\xE2\x96\x80";
constexpr const char* kLower = "\xE2\x96\x84";
constexpr const char* kFull = "\xE2\x96\x88";

// The cell at `column` of a line made of one-byte spaces and three-byte blocks.
std::string cell(const std::string& line, int column) {
  size_t at = 0;
  for (int c = 0; c < column; ++c) at += line[at] == ' ' ? 1 : 3;
  return line.substr(at, line[at] == ' ' ? 1 : 3);
}

TEST(LcdFrameArt, TwoPixelRowsPerCellWithTheLastRowAlone) {
  std::vector<uint8_t> pixels(160 * 43, 0);
  auto lit = [&](int x, int y) { pixels[y * 160 + x] = 255; };
  lit(0, 0);  // upper only
  lit(1, 1);  // lower only
  lit(2, 2);  // both, on the second line
  lit(2, 3);
  lit(159, 42);     // the last row: upper half of the last line
  pixels[3] = 128;  // 128 is dark
  std::vector<std::string> lines = Murmurel::sim::frameArt(pixels.data());
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(cell(lines[0], 0), kUpper);
  EXPECT_EQ(cell(lines[0], 1), kLower);
  EXPECT_EQ(cell(lines[0], 3), " ");
  EXPECT_EQ(cell(lines[1], 2), kFull);
  EXPECT_EQ(cell(lines[21], 159), kUpper);
  EXPECT_EQ(cell(lines[21], 158), " ");
}

TEST(LcdFrameArt, BoxAroundTheFrameOrAroundNothing) {
  std::vector<uint8_t> pixels(160 * 43, 0);
  pixels[0] = 255;
  const std::vector<std::string> rows = Murmurel::sim::frameArt(pixels.data());
  const std::vector<std::string> boxed = Murmurel::sim::boxedFrameArt(pixels.data());
  ASSERT_EQ(boxed.size(), rows.size() + 2);
  EXPECT_EQ(boxed[1], "\xE2\x94\x82" + rows[0] + "\xE2\x94\x82");
  EXPECT_EQ(boxed.front().rfind("\xE2\x94\x8C", 0), 0u);
  EXPECT_EQ(boxed.back().rfind("\xE2\x94\x94", 0), 0u);
  const std::vector<std::string> empty = Murmurel::sim::boxedFrameArt(nullptr);
  ASSERT_EQ(empty.size(), boxed.size());
  EXPECT_EQ(empty[1], "\xE2\x94\x82" + std::string(160, ' ') + "\xE2\x94\x82");
  EXPECT_EQ(empty.front(), boxed.front());
}

TEST(LcdFrameArt, PriorityNames) {
  EXPECT_STREQ(Murmurel::sim::priorityName(0), "hidden");
  EXPECT_STREQ(Murmurel::sim::priorityName(128), "normal");
  EXPECT_STREQ(Murmurel::sim::priorityName(0x800000FFu), "alert");
}

}  // namespace

}  // namespace Murmurel::test
