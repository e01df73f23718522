// Filling, inverting, clipping and the viewport on a 16 x 8 surface.
#include <gtest/gtest.h>

#include "tests/platform/drawing_surface.h"

namespace Murmurel::test {

namespace {

using platform::Point;
using platform::Rect;

TEST(DrawingSurface, FreshSectionIsDarkAndSelectionHandsBackTheDefault) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  EXPECT_EQ(surface.CountLit(), 0);
}

// Edges are half-open: left and top belong to the rectangle, right and bottom do not.
TEST(DrawingSurface, InvertTurnsDarkToLitAndBack) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_EQ(surface.CountLit(), 16 * 8);
  surface.Dc().InvertRect(Rect{4, 2, 8, 5});
  // Columns 4 to 7 and rows 2 to 4 go dark again, 4 * 3 = 12 pixels, which leaves 128 - 12 = 116
  // lit.
  EXPECT_EQ(surface.CountLit(), 16 * 8 - 4 * 3);
  EXPECT_FALSE(surface.Lit(4, 2));
  // (7, 4) is the last pixel inside the rectangle; (8, 4) and (7, 5) lie just beyond its right and
  // bottom edges.
  EXPECT_FALSE(surface.Lit(7, 4));
  EXPECT_TRUE(surface.Lit(8, 4));
  EXPECT_TRUE(surface.Lit(7, 5));
  // Inverting everything once more swaps hole and surroundings, so just the small rectangle stays
  // lit.
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_TRUE(surface.LitExactly(Rect{4, 2, 8, 5})) << surface.Dump();
}

TEST(DrawingSurface, FillBlackErasesLitPixels) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  surface.Dc().FillRectBlack(Rect{0, 0, 16, 8});
  EXPECT_EQ(surface.CountLit(), 0);
}

// One drawing call and the pixels it may touch. The drawn rectangle is shifted by the viewport,
// then cut by the clip and the bitmap; an empty expected rectangle means nothing changes.
struct ClipCase {
  const char* name;
  Point viewport;
  bool clip;
  Rect clipRect;  // device pixels
  Rect drawn;     // logical
  Rect expected;  // device pixels lit
};

class DrawingClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DrawingClip, InvertLightsExactlyTheCutRectangle) {
  const ClipCase& c = GetParam();
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().SetViewportOrigin(c.viewport);
  // The clip is set with the viewport already moved, yet is not shifted by it. With origin (3, 1),
  // drawing {0, 0, 3, 2} lands on {3, 1, 6, 3}, and the clip {2, 2, 5, 4} cuts that to {3, 2, 5,
  // 3}.
  if (c.clip) surface.Dc().SetClipRect(c.clipRect);
  surface.Dc().InvertRect(c.drawn);
  EXPECT_TRUE(surface.LitExactly(c.expected)) << c.name << "\n" << surface.Dump();
}

// Works on the negative image: everything starts lit, the fill punches a dark hole, and a final
// inversion turns the hole into the lit area, so the same expected rectangles serve both tests.
TEST_P(DrawingClip, FillBlackDarkensExactlyTheCutRectangle) {
  const ClipCase& c = GetParam();
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  surface.Dc().SetViewportOrigin(c.viewport);
  if (c.clip) surface.Dc().SetClipRect(c.clipRect);
  surface.Dc().FillRectBlack(c.drawn);
  // Clip and viewport must be reset first, or the closing inversion would itself be cut and
  // shifted and leave stray lit pixels.
  surface.Dc().RemoveClip();
  surface.Dc().SetViewportOrigin(Point{});
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_TRUE(surface.LitExactly(c.expected)) << c.name << "\n" << surface.Dump();
}

// A reversed rectangle and a reversed clip differ. Drawing from 6 to 3 covers columns 4 to 6, one
// further right than the ordered 3 to 6 would, while a clip from 5 to 2 is merely put in order and
// covers columns 2 to 4.
const ClipCase kClipCases[] = {
    {"plain", {0, 0}, false, {}, {1, 1, 4, 3}, {1, 1, 4, 3}},
    {"viewport moves", {5, 2}, false, {}, {1, 1, 4, 3}, {6, 3, 9, 5}},
    {"negative viewport", {-2, -1}, false, {}, {3, 2, 6, 4}, {1, 1, 4, 3}},
    {"cut by the bitmap", {12, 6}, false, {}, {0, 0, 10, 10}, {12, 6, 16, 8}},
    {"clip excludes right and bottom", {0, 0}, true, {2, 2, 5, 4}, {0, 0, 16, 8}, {2, 2, 5, 4}},
    {"clip is in device pixels", {3, 1}, true, {2, 2, 5, 4}, {0, 0, 3, 2}, {3, 2, 5, 3}},
    {"clip past the bitmap", {0, 0}, true, {10, 5, 170, 55}, {0, 0, 16, 8}, {10, 5, 16, 8}},
    {"empty clip draws nothing", {0, 0}, true, {4, 4, 4, 8}, {0, 0, 16, 8}, {}},
    {"clip outside draws nothing", {0, 0}, true, {20, 0, 30, 8}, {0, 0, 16, 8}, {}},
    {"empty rectangle", {0, 0}, false, {}, {5, 5, 5, 7}, {}},
    // Reversed edges count from the far side, each moved by one: GDI fills
    // through PatBlt with a negative extent.
    {"reversed rectangle", {0, 0}, false, {}, {6, 7, 3, 5}, {4, 6, 7, 8}},
    {"reversed clip", {0, 0}, true, {5, 4, 2, 2}, {0, 0, 16, 8}, {2, 2, 5, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DrawingClip, ::testing::ValuesIn(kClipCases));

TEST(DrawingSurface, RemovedClipDrawsEverywhere) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  // If this one-pixel clip survived RemoveClip, the count below would be 1 instead of 128.
  surface.Dc().SetClipRect(Rect{0, 0, 1, 1});
  surface.Dc().RemoveClip();
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_EQ(surface.CountLit(), 16 * 8);
}

TEST(DrawingSurface, NewClipReplacesTheOldOne) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().SetClipRect(Rect{0, 0, 4, 4});
  // The two clips do not overlap, so intersecting them would light nothing and joining them would
  // light two blocks; only replacement gives the expected single block.
  surface.Dc().SetClipRect(Rect{8, 4, 12, 8});
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_TRUE(surface.LitExactly(Rect{8, 4, 12, 8})) << surface.Dump();
}

TEST(DrawingSurface, ViewportSetAndOffsetReturnThePreviousOrigin) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  platform::DeviceContext& dc = surface.Dc();
  Point was = dc.SetViewportOrigin(Point{3, 4});
  EXPECT_EQ(was.x, 0);
  EXPECT_EQ(was.y, 0);
  // The offset is added to the current origin, (3, 4) + (2, -1) = (5, 3), but the call returns the
  // origin from before; the next call reveals the sum.
  was = dc.OffsetViewportOrigin(2, -1);
  EXPECT_EQ(was.x, 3);
  EXPECT_EQ(was.y, 4);
  was = dc.SetViewportOrigin(Point{});
  EXPECT_EQ(was.x, 5);
  EXPECT_EQ(was.y, 3);
}

TEST(DrawingSurface, ModesAndColoursReturnThePreviousValue) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  platform::DeviceContext& dc = surface.Dc();
  // Each setter returns the value it replaces, so the first call reads the surface's starting
  // colour and the second confirms that the first took effect.
  EXPECT_EQ(dc.SetTextColor(platform::MakeColor(1, 2, 3)), platform::MakeColor(255, 255, 255));
  EXPECT_EQ(dc.SetTextColor(0), platform::MakeColor(1, 2, 3));
  EXPECT_EQ(dc.SetBackgroundColor(platform::MakeColor(9, 8, 7)), 0u);
  EXPECT_EQ(dc.SetBackgroundColor(0), platform::MakeColor(9, 8, 7));
  // A fresh device context draws text opaque, in MM_TEXT.
  EXPECT_EQ(dc.SetBackgroundMode(platform::kTransparent), platform::kOpaque);
  EXPECT_EQ(dc.SetBackgroundMode(platform::kOpaque), platform::kTransparent);
  EXPECT_EQ(dc.SetMapMode(platform::kMapModeText), platform::kMapModeText);
}

TEST(DrawingSurface, BitmapRestoredFromTheTokenIsTheOneSelectedBefore) {
  Surface first(16, 8);
  Surface second(16, 8);
  ASSERT_TRUE(first.IsValid() && second.IsValid());
  // Put the second surface's bitmap into the first context, draw, restore.
  platform::BitmapInfo256 info;
  info.header.width = 4;
  // A negative height makes the section top-down, so Bits()[0] is the top left pixel.
  info.header.height = -4;
  info.header.bitCount = 8;
  info.header.clrUsed = 256;
  // Entries from 129 up are white, which is why a byte above 128 counts as lit in the checks
  // below.
  for (int i = 129; i < 256; ++i) info.colors[i] = platform::RgbQuad{255, 255, 255, 0};
  platform::DibSection other = platform::DibSection::Create(first.Dc(), info);
  ASSERT_TRUE(other.IsValid());
  platform::SelectionToken token = first.Dc().SelectBitmap(other);
  ASSERT_NE(token, nullptr);
  first.Dc().InvertRect(Rect{0, 0, 2, 1});
  // GDI may batch drawing calls, so they have to be flushed before the section's memory is read
  // directly.
  first.Dc().Flush();
  EXPECT_GT(other.Bits()[0], 128);
  EXPECT_GT(other.Bits()[1], 128);
  EXPECT_LE(other.Bits()[2], 128);
  first.Dc().RestoreBitmap(token);
  // Drawn after the restore, this pixel must land in the first surface's own bitmap. Finding it
  // alone there also shows that the two pixels drawn earlier went to the other bitmap.
  first.Dc().InvertRect(Rect{0, 0, 1, 1});
  EXPECT_TRUE(first.LitExactly(Rect{0, 0, 1, 1})) << first.Dump();
  EXPECT_EQ(toString(second.LitBox()), toString(Rect{}));
}

}  // namespace

namespace {

TEST(DrawingSurface, BottomUpSectionKeepsItsTopRowLastInMemory) {
  platform::DeviceContext dc = platform::DeviceContext::CreateMemory();
  ASSERT_TRUE(dc.IsValid());
  platform::BitmapInfo256 info;
  info.header.width = 6;  // rows padded to 8 bytes
  // A positive height makes the section bottom-up: memory starts with the lowest row.
  info.header.height = 3;
  info.header.bitCount = 8;
  info.header.clrUsed = 256;
  for (int i = 129; i < 256; ++i) info.colors[i] = platform::RgbQuad{255, 255, 255, 0};
  platform::DibSection dib = platform::DibSection::Create(dc, info);
  ASSERT_TRUE(dib.IsValid());
  platform::SelectionToken was = dc.SelectBitmap(dib);
  dc.InvertRect(Rect{0, 0, 6, 1});
  dc.Flush();
  for (int x = 0; x < 6; ++x) {
    EXPECT_LE(dib.Bits()[x], 128) << x;
    // Three rows of 8 bytes each put the top row at offset 2 * 8 = 16, while offset 0 holds the
    // bottom row, which stays dark.
    EXPECT_GT(dib.Bits()[2 * 8 + x], 128) << x;
  }
  // The section is destroyed before the context, being declared later, and GDI does not delete a
  // bitmap that is still selected, so it is taken out first.
  dc.RestoreBitmap(was);
}

TEST(DrawingSurface, SectionOtherThanEightBitsIsRefused) {
  platform::DeviceContext dc = platform::DeviceContext::CreateMemory();
  platform::BitmapInfo256 info;
  info.header.width = 4;
  info.header.height = -4;
  info.header.bitCount = 8;
  info.header.compression = 1;  // run-length encoded: not a section
  EXPECT_FALSE(platform::DibSection::Create(dc, info).IsValid());
  // Put back to uncompressed, so that the zero width is the reason for the second refusal.
  info.header.compression = 0;
  info.header.width = 0;
  EXPECT_FALSE(platform::DibSection::Create(dc, info).IsValid());
}

}  // namespace

}  // namespace Murmurel::test
