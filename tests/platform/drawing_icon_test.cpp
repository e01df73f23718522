// Icons loaded from generated .ico files and drawn stretched, with their
// mask, onto the LCD-sized surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/drawing_ico_builder.h"
#include "tests/platform/drawing_surface.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

using platform::Icon;
using platform::Point;
using platform::Rect;

// Writes icon files into a temporary folder and compares what gets drawn with a per-pixel model of
// the quadrant icon.
class DrawingIcon : public ::testing::Test {
 protected:
  std::u16string Write(const char* name, const std::vector<uint8_t>& bytes) {
    return Write(std::filesystem::path(name), bytes);
  }
  std::u16string Write(const std::filesystem::path& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = folder.path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the loader finds the whole file when it opens the returned
    // path.
    out.close();
    return path.u16string();
  }

  // Lit pixels of the quadrant icon drawn at `at`, `scale` times its size,
  // over a background that is lit or dark, seen through `clip`.
  static bool ExpectedLit(int x, int y, Point at, int scale, bool litBackground, Rect clip) {
    // Like the drawing calls, the clip leaves out its right and bottom edges.
    bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
    int ix = (x - at.x) / scale;
    int iy = (y - at.y) / scale;
    // The test against `at` cannot be left to ix and iy: integer division rounds toward zero, so
    // at scale 2 the pixel just left of the icon gives -1 / 2 = 0 and would pass as column 0.
    bool inIcon = x >= at.x && y >= at.y && ix < 16 && iy < 16;
    if (!inClip || !inIcon) return litBackground;
    IcoPixel p = quadrants(ix, iy);
    bool white = (p.argb & 0xFFFFFF) != 0;
    // With the mask bit clear the icon's colour replaces the background. With it set the colour is
    // XORed in: black keeps the background and white inverts it, so the bottom right quadrant is
    // lit over dark and dark over lit.
    return p.maskSet ? litBackground != white : white;
  }

  // Lists the coordinates of wrong pixels, so an empty string means a full match. The loops assume
  // a surface of 160 x 43.
  static std::string Mismatches(Surface& surface, Point at, int scale, bool lit, Rect clip) {
    std::string out;
    for (int y = 0; y < 43; ++y)
      for (int x = 0; x < 160; ++x)
        if (surface.Lit(x, y) != ExpectedLit(x, y, at, scale, lit, clip))
          out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return out;
  }

  TempFolder folder;
};

TEST_F(DrawingIcon, FourBitIconDrawsWithItsMaskOnDarkAndLit) {
  Icon icon = Icon::LoadFromFile(Write("q4.ico", icoFile({IcoEntry{16, 4, quadrants}})), 16, 16);
  ASSERT_TRUE(icon.IsValid());
  // Neither background is enough alone: over dark, transparent looks like black and inverting
  // looks like white; over lit, transparent looks like white and inverting looks like black.
  for (bool lit : {false, true}) {
    Surface surface(160, 43);
    ASSERT_TRUE(surface.IsValid());
    if (lit) surface.Dc().InvertRect(Rect{0, 0, 160, 43});
    EXPECT_TRUE(surface.Dc().DrawIcon(icon, 4, 3, 16, 16));
    Rect all{0, 0, 160, 43};
    EXPECT_EQ(Mismatches(surface, Point{4, 3}, 1, lit, all), "") << surface.Dump();
  }
}

TEST_F(DrawingIcon, IconIsStretchedAndCutByTheClipAndMovedByTheViewport) {
  Icon icon = Icon::LoadFromFile(Write("q4.ico", icoFile({IcoEntry{16, 4, quadrants}})), 16, 16);
  ASSERT_TRUE(icon.IsValid());
  Surface surface(160, 43);
  ASSERT_TRUE(surface.IsValid());
  Rect clip{0, 0, 30, 25};
  surface.Dc().SetClipRect(clip);
  surface.Dc().SetViewportOrigin(Point{10, 2});
  // The viewport moves (0, 1) to (10, 3), and 32 pixels for 16 give scale 2. The icon's right half
  // starts at x = 26 and its lower half at y = 19, so the clip at 30 and 25 cuts it but still
  // shows part of all four quadrants.
  EXPECT_TRUE(surface.Dc().DrawIcon(icon, 0, 1, 32, 32));
  EXPECT_EQ(Mismatches(surface, Point{10, 3}, 2, false, clip), "") << surface.Dump();
}

TEST_F(DrawingIcon, ThirtyTwoBitIconShowsWhereOpaque) {
  // Columns by fours: white, black, transparent, white. Alpha and mask
  // agree, as in any well-made icon (partial alpha: see the raster tests).
  auto pixel = [](int x, int) -> IcoPixel {
    switch (x / 4) {
      case 0:
        return {0xFFFFFFFFu, false};
      case 1:
        return {0xFF000000u, false};
      case 2:
        return {0x00000000u, true};
      default:
        return {0xFFFFFFFFu, false};
    }
  };
  Icon icon = Icon::LoadFromFile(Write("a32.ico", icoFile({IcoEntry{16, 32, pixel}})), 16, 16);
  ASSERT_TRUE(icon.IsValid());
  for (bool lit : {false, true}) {
    Surface surface(160, 43);
    ASSERT_TRUE(surface.IsValid());
    if (lit) surface.Dc().InvertRect(Rect{0, 0, 160, 43});
    EXPECT_TRUE(surface.Dc().DrawIcon(icon, 0, 0, 16, 16));
    // The top and bottom rows are sampled at the outer columns of each band, where a shift by one
    // pixel would show.
    for (int y : {0, 15}) {
      EXPECT_TRUE(surface.Lit(0, y) && surface.Lit(3, y) && surface.Lit(12, y) &&
                  surface.Lit(15, y));
      EXPECT_FALSE(surface.Lit(4, y) || surface.Lit(7, y));
      EXPECT_EQ(surface.Lit(8, y), lit);
      EXPECT_EQ(surface.Lit(11, y), lit);
    }
    // One pixel past the right and bottom edges, the background must be unchanged.
    EXPECT_EQ(surface.Lit(16, 0), lit);
    EXPECT_EQ(surface.Lit(0, 16), lit);
  }
}

TEST_F(DrawingIcon, EntryNearestTheRequestedSizeIsChosen) {
  auto white = [](int, int) { return IcoPixel{0xFFFFFFFFu, false}; };
  // The wrong entry comes first and is all white, so a loader that simply took the first one would
  // light the dark quadrants and fail the comparison.
  std::vector<uint8_t> file = icoFile({IcoEntry{32, 4, white}, IcoEntry{16, 4, quadrants}});
  Icon icon = Icon::LoadFromFile(Write("two.ico", file), 16, 16);
  ASSERT_TRUE(icon.IsValid());
  Surface surface(160, 43);
  ASSERT_TRUE(surface.IsValid());
  EXPECT_TRUE(surface.Dc().DrawIcon(icon, 0, 0, 16, 16));
  EXPECT_EQ(Mismatches(surface, Point{0, 0}, 1, false, Rect{0, 0, 160, 43}), "") << surface.Dump();
}

TEST_F(DrawingIcon, BareNameIsLookedUpInTheCurrentFolder) {
  Write("bare.ico", icoFile({IcoEntry{16, 4, quadrants}}));
  std::filesystem::path was = std::filesystem::current_path();
  // The current folder belongs to the whole process, so both loads run before it is put back, and
  // the checks wait until after that.
  std::filesystem::current_path(folder.path());
  Icon icon = Icon::LoadFromFile(u"bare.ico", 16, 16);
  Icon missing = Icon::LoadFromFile(u"absent.ico", 16, 16);
  std::filesystem::current_path(was);
  EXPECT_TRUE(icon.IsValid());
  EXPECT_FALSE(missing.IsValid());
}

// The path reaches the file system whole: letters beyond ASCII, and one
// outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
TEST_F(DrawingIcon, PathWithLettersBeyondAsciiLoads) {
  // The names are given as UTF-16 and turned into paths directly, so writing the file does not
  // depend on a narrow character set.
  for (const char16_t* name : {u"\u00e4\u00f6\u00fc.ico", u"\u03a9\u0416.ico", u"\U0001F600.ico"}) {
    Icon icon = Icon::LoadFromFile(
        Write(std::filesystem::path(name), icoFile({IcoEntry{16, 4, quadrants}})), 16, 16);
    EXPECT_TRUE(icon.IsValid()) << std::filesystem::path(name).u8string();
  }
}

TEST_F(DrawingIcon, FileThatIsNoIconLoadsNothing) {
  // Bytes of 0x41 throughout give a type field of 0x4141, where an icon file has 1.
  std::vector<uint8_t> junk(200, 0x41);
  EXPECT_FALSE(Icon::LoadFromFile(Write("junk.ico", junk), 16, 16).IsValid());
  std::vector<uint8_t> file = icoFile({IcoEntry{16, 4, quadrants}});
  // The directory takes 6 + 16 = 22 bytes, which leaves 38 for the image, less than its 40-byte
  // header.
  file.resize(60);  // the image cut short
  EXPECT_FALSE(Icon::LoadFromFile(Write("short.ico", file), 16, 16).IsValid());
  Surface surface(16, 8);
  // An icon that was never loaded makes DrawIcon report failure.
  EXPECT_FALSE(surface.Dc().DrawIcon(Icon(), 0, 0, 16, 16));
}

}  // namespace

}  // namespace Murmurel::test
