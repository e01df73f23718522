/*
 * Tests how CLCDIcon draws a picture through a page: placed, cut, stretched, hidden or absent. The
 * fixture writes its icon files byte by byte to the temporary folder, loads them and removes them
 * again, so it is known exactly which pixels are lit and which transparent. The last test loads
 * icon files from the program's folder instead and checks that their lit pixels stay in the space
 * the page leaves them.
 */
#include "lcdui/CLCDIcon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lcdui/CLCDCollection.h"
#include "platform/library.h"
#include "platform/text.h"
#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

class Collection : public CLCDCollection {};

// Low byte first, as icon files store their numbers; anything above 16 bits is dropped.
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
// The low half goes first, so 40 becomes the bytes 40, 0, 0, 0.
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> 16);
}

// A 16 x 16 icon file of 24-bit pixels with its AND mask: a pixel is lit
// and opaque where `lit(x, y)`, transparent elsewhere.
template <typename Lit>
std::filesystem::path writeIcon(const std::string& name, Lit lit) {
  std::vector<uint8_t> image, mask;
  for (int y = 15; y >= 0; --y) {  // bottom row first
    uint32_t bits = 0;
    for (int x = 0; x < 16; ++x) {
      const uint8_t level = lit(x, y) ? 0xFF : 0x00;
      // Three bytes for each of 16 pixels make 48 per row, already a multiple of four, so the row
      // needs no padding.
      image.insert(image.end(), {level, level, level});
      // Column 0 ends up in the highest of the 16 bits, and a set bit means transparent: a lit
      // left half gives 0x00FF.
      bits = (bits << 1) | (lit(x, y) ? 0u : 1u);
    }
    // Mask rows are padded to four bytes, of which the first two carry the bits.
    mask.insert(mask.end(), {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), 0, 0});
  }
  std::vector<uint8_t> file;
  // The file header: a reserved 0, type 1 for an icon, and a count of one image.
  put16(file, 0);
  put16(file, 1);
  put16(file, 1);
  file.insert(file.end(), {16, 16, 0, 0});
  put16(file, 1);
  put16(file, 24);
  // 40 bytes of header, 16 * 48 = 768 of colour and 16 * 4 = 64 of mask make 872.
  put32(file, static_cast<uint32_t>(40 + image.size() + mask.size()));
  // The image data starts right after the 6-byte file header and its single 16-byte entry.
  put32(file, 22);
  // The height is given as 32 because it counts the colour rows and the mask rows together.
  for (uint32_t word : {40u, 16u, 32u}) put32(file, word);
  put16(file, 1);
  put16(file, 24);
  for (uint32_t word : {0u, static_cast<uint32_t>(image.size() + mask.size()), 0u, 0u, 0u, 0u}) {
    put32(file, word);
  }
  file.insert(file.end(), image.begin(), image.end());
  file.insert(file.end(), mask.begin(), mask.end());

  // Unique per run, so builds testing at the same time do not collide.
  static const std::string run = std::to_string(std::random_device{}());
  const std::filesystem::path path = std::filesystem::temp_directory_path() / (run + name);
  // The temporary stream closes at the end of this statement, so the file is complete by the time
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

platform::Icon loadIcon(const std::filesystem::path& path) {
  return platform::Icon::LoadFromFile(path.u16string(), 16, 16);
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void placeIcon(CLCDIcon& icon, const platform::Icon* picture, platform::Point at, LcdSize size) {
  ASSERT_EQ(icon.Initialize(), S_OK);
  icon.SetOrigin(0, 0);
  icon.SetSize(size);
  icon.SetIcon(picture, 16, 16);
  icon.SetObjectType(2);
  icon.SetOrigin(at);
}

class CLCDIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(canvas.initialized, S_OK);
    solidPath = writeIcon("murmurel_lcdui_solid.ico", [](int, int) { return true; });
    // Lit left half, transparent right half.
    halfPath = writeIcon("murmurel_lcdui_half.ico", [](int x, int) { return x < 8; });
    solid = loadIcon(solidPath);
    half = loadIcon(halfPath);
    ASSERT_TRUE(solid.IsValid());
    ASSERT_TRUE(half.IsValid());
  }
  // Runs even after a SetUp that failed, when a path may still be empty. The error_code form of
  // remove reports such a case without throwing.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(solidPath, ignored);
    std::filesystem::remove(halfPath, ignored);
  }
  // The reference is to the canvas's own frame, which the next drawing overwrites.
  const LcdScreenBitmap& draw(bool allLit = false) {
    canvas.begin(allLit);
    page.OnDraw(canvas.gfx);
    return canvas.end();
  }

  Canvas canvas;
  Collection page;
  std::filesystem::path solidPath, halfPath;
  platform::Icon solid, half;
};

TEST_F(CLCDIconTest, DrawsSixteenBySixteenAtItsOrigin) {
  CLCDIcon icon;
  placeIcon(icon, &solid, {30, 12}, {16, 16});
  page.AddObject(&icon);
  EXPECT_TRUE(litExactly(draw(), platform::Rect{30, 12, 46, 28}));
}

TEST_F(CLCDIconTest, IsCutAtTheObjectsSize) {
  CLCDIcon icon;
  placeIcon(icon, &solid, {30, 10}, {10, 7});
  page.AddObject(&icon);
  EXPECT_TRUE(litExactly(draw(), platform::Rect{30, 10, 40, 17}));
}

TEST_F(CLCDIconTest, IsCutAtTheSurfaceEdge) {
  CLCDIcon icon;
  placeIcon(icon, &solid, {150, 35}, {16, 16});
  page.AddObject(&icon);
  // 16 pixels from (150, 35) would reach (166, 51); the surface leaves 10 columns and 8 rows of
  // them.
  EXPECT_TRUE(litExactly(draw(), platform::Rect{150, 35, 160, 43}));
}

TEST_F(CLCDIconTest, TransparentPixelsKeepWhatIsBelow) {
  PaintObject below(platform::Rect{0, 0, 16, 16});
  below.SetOrigin(0, 0);
  below.SetSize(40, 40);
  CLCDIcon icon;
  placeIcon(icon, &half, {4, 0}, {16, 16});
  page.AddObject(&below);
  page.AddObject(&icon);
  // Columns 0 to 15 lit below; the icon lights 4 to 11 and lets the rest
  // through, so 0 to 15 stay lit and nothing else is.
  EXPECT_TRUE(litExactly(draw(), platform::Rect{0, 0, 16, 16}));
}

TEST_F(CLCDIconTest, StretchesToTheIconSize) {
  CLCDIcon icon;
  placeIcon(icon, &half, {0, 0}, {32, 32});
  // Twice the size doubles each pixel, so the 8 lit columns become 16, over 32 rows.
  icon.SetIcon(&half, 32, 32);
  page.AddObject(&icon);
  EXPECT_TRUE(litExactly(draw(), platform::Rect{0, 0, 16, 32}));
}

TEST_F(CLCDIconTest, NullIconLeavesItsRectangleBlack) {
  CLCDIcon icon;
  placeIcon(icon, nullptr, {0, 0}, {16, 16});
  PaintObject after(platform::Rect{0, 0, 1, 1});
  after.SetOrigin(100, 0);
  after.SetSize(1, 1);
  page.AddObject(&icon);
  page.AddObject(&after);
  // The icon draws nothing and leaves the device context usable.
  EXPECT_TRUE(litExactly(draw(), platform::Rect{100, 0, 101, 1}));
}

TEST_F(CLCDIconTest, HiddenIconIsNotDrawnAndTheIconOutlivesTheObject) {
  {
    CLCDIcon icon;
    placeIcon(icon, &solid, {0, 0}, {16, 16});
    icon.SetVisible(FALSE);
    page.AddObject(&icon);
    EXPECT_EQ(countLit(draw()), 0);
  }
  CLCDIcon again;
  placeIcon(again, &solid, {0, 0}, {16, 16});
  // The page of the fixture still points to the icon of the block that has ended, so this drawing
  // needs a collection of its own.
  Collection other;
  other.AddObject(&again);
  canvas.begin();
  other.OnDraw(canvas.gfx);
  // All 16 * 16 pixels are lit, so the picture was not destroyed along with the first object.
  EXPECT_EQ(countLit(canvas.end()), 256);
}

TEST(CLCDIconAssets, TheIconFilesLoadAndKeepOutOfTheTextLines) {
  struct Case {
    const char16_t* name;
    LcdSize free;  // the part of the square the page leaves to the icon
  };
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  const std::u16string folder = platform::AnsiToUtf16(platform::ProgramDirectory());
  for (Case c : {Case{u"icon_high_volume.ico", {15, 11}}, Case{u"chan.ico", {10, 11}},
                 Case{u"ts.ico", {10, 12}}}) {
    const std::string name = platform::Utf16ToUtf8(c.name);
    platform::Icon picture = platform::Icon::LoadFromFile(folder + c.name, 16, 16);
    ASSERT_TRUE(picture.IsValid()) << name;
    CLCDIcon icon;
    placeIcon(icon, &picture, {20, 10}, {16, 16});
    Collection page;
    page.AddObject(&icon);
    canvas.begin();
    page.OnDraw(canvas.gfx);
    const LcdScreenBitmap& frame = canvas.end();
    const int lit = countLit(frame);
    // Equal counts mean that no lit pixel lies outside the free part. For the first icon that part
    // is columns 20 to 34 and rows 10 to 20.
    EXPECT_EQ(countLit(frame, platform::Rect{20, 10, 20 + c.free.width, 10 + c.free.height}), lit)
        << name;
    // An icon that drew nothing would pass the comparison above with 0 on both sides, so a minimum
    // is asked for as well.
    EXPECT_GT(lit, 25) << name;
  }
}

}  // namespace

}  // namespace Murmurel::test
