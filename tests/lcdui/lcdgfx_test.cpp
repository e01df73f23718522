/*
 * Checks the memory surface that pages are drawn on: an 8-bit bitmap that is selected into a
 * device context between BeginDraw and EndDraw and copied into a screen record by GetScreenBitmap.
 * Initialize makes the surface and Shutdown empties it. Calls that come twice, out of order or
 * halfway through a drawing have to leave it usable. A byte above 128 counts as lit.
 */
#include "lcdui/CLCDGfx.h"

#include <gtest/gtest.h>

#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

// Exposes the surface's fields.
class GfxProbe : public CLCDGfx {
 public:
  using CLCDGfx::bitmapInfo;
  using CLCDGfx::height;
  using CLCDGfx::hPrevBitmap;
  using CLCDGfx::width;
};

TEST(CLCDGfx, EmptyUntilInitializedAndAfterShutdown) {
  GfxProbe gfx;
  EXPECT_EQ(gfx.GetHDC(), nullptr);
  EXPECT_EQ(gfx.GetHBITMAP(), nullptr);
  EXPECT_EQ(gfx.GetScreenBitmap(), nullptr);

  ASSERT_EQ(gfx.Initialize(160, 43), S_OK);
  EXPECT_NE(gfx.GetHDC(), nullptr);
  EXPECT_NE(gfx.GetHBITMAP(), nullptr);
  EXPECT_NE(gfx.GetScreenBitmap(), nullptr);
  EXPECT_EQ(gfx.width, 160);
  EXPECT_EQ(gfx.height, 43);

  gfx.Shutdown();
  // The second call finds the surface already empty and has to leave it so.
  gfx.Shutdown();
  EXPECT_EQ(gfx.GetHDC(), nullptr);
  EXPECT_EQ(gfx.GetHBITMAP(), nullptr);
  EXPECT_EQ(gfx.GetScreenBitmap(), nullptr);
  EXPECT_EQ(gfx.bitmapInfo, nullptr);
  EXPECT_EQ(gfx.width, 0);
  EXPECT_EQ(gfx.height, 0);

  // A surface can be made again after a shutdown.
  EXPECT_EQ(gfx.Initialize(160, 43), S_OK);
  EXPECT_NE(gfx.GetScreenBitmap(), nullptr);
}

TEST(CLCDGfx, RefusesSizesTheRecordCannotHold) {
  GfxProbe gfx;
  // A refused size leaves the surface as it was before the call, with no context and a width of 0.
  EXPECT_EQ(gfx.Initialize(320, 86), E_FAIL);
  EXPECT_EQ(gfx.GetHDC(), nullptr);
  EXPECT_EQ(gfx.GetScreenBitmap(), nullptr);
  EXPECT_EQ(gfx.width, 0);
}

TEST(CLCDGfx, HeaderAndColourTableSplitAt128) {
  GfxProbe gfx;
  ASSERT_EQ(gfx.Initialize(160, 43), S_OK);
  ASSERT_NE(gfx.bitmapInfo, nullptr);
  const platform::BitmapInfoHeader& header = gfx.bitmapInfo->header;
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.width, 160);
  // A negative height makes the bitmap top-down, so the first byte belongs to the top row.
  EXPECT_EQ(header.height, -43);
  EXPECT_EQ(header.planes, 1);
  EXPECT_EQ(header.bitCount, 8);
  EXPECT_EQ(header.compression, 0u);
  // One byte per pixel gives 160 * 43 = 6880; 160 is a multiple of four, so the rows carry no
  // padding.
  EXPECT_EQ(header.sizeImage, 6880u);
  EXPECT_EQ(header.xPelsPerMeter, 3200);
  EXPECT_EQ(header.yPelsPerMeter, 3200);
  EXPECT_EQ(header.clrUsed, 256u);
  EXPECT_EQ(header.clrImportant, 256u);
  for (int i = 0; i < 256; ++i) {
    const platform::RgbQuad& entry = gfx.bitmapInfo->colors[i];
    // Entry 128 is still black and 129 is the first white one, the same limit by which the pixel
    // tests tell lit from dark.
    const int want = i > 128 ? 255 : 0;
    EXPECT_EQ(entry.red, want) << "entry " << i;
    EXPECT_EQ(entry.green, want) << "entry " << i;
    EXPECT_EQ(entry.blue, want) << "entry " << i;
    EXPECT_EQ(entry.reserved, 0) << "entry " << i;
  }
}

TEST(CLCDGfx, ClearedFrameIsFormatOneAndAllDark) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  // Light everything first, so the clear has something to undo.
  canvas.begin(true);
  canvas.end();
  canvas.begin();
  const LcdScreenBitmap& frame = canvas.end();
  EXPECT_EQ(frame.format, 1u);
  // Indexes up to 128 all show as black, so this asks for dark bytes and not for zeros.
  for (int i = 0; i < 160 * 43; ++i) ASSERT_LE(frame.pixels[i], 128) << "byte " << i;
}

TEST(CLCDGfx, PixelAtColumnXRowYIsByteYTimes160PlusX) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  platform::DeviceContext& dc = canvas.begin();
  dc.InvertRect(platform::Rect{0, 0, 160, 1});  // the top row
  dc.InvertRect(platform::Rect{7, 5, 8, 6});
  dc.InvertRect(platform::Rect{159, 42, 160, 43});
  const LcdScreenBitmap& frame = canvas.end();
  for (int i = 0; i < 160 * 43; ++i) {
    // The two single pixels are byte 5 * 160 + 7 = 807 and byte 6879, the last of the frame.
    const bool want = i < 160 || i == 5 * 160 + 7 || i == 42 * 160 + 159;
    ASSERT_EQ(frame.pixels[i] > 128, want) << "byte " << i;
  }
}

TEST(CLCDGfx, RecordIsACopyTakenAtTheCall) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  canvas.begin().InvertRect(platform::Rect{3, 2, 4, 3});
  const LcdScreenBitmap* first = &canvas.end();
  // Has to be read before the next end(): the record is reused, so first will then show the second
  // frame.
  EXPECT_TRUE(isLit(*first, 3, 2));
  canvas.begin();
  const LcdScreenBitmap* second = &canvas.end();
  EXPECT_EQ(first, second);
  EXPECT_FALSE(isLit(*second, 3, 2));
}

TEST(CLCDGfx, SecondBeginDrawChangesNothingAndOneEndDrawCloses) {
  GfxProbe gfx;
  ASSERT_EQ(gfx.Initialize(160, 43), S_OK);
  gfx.BeginDraw();
  const platform::SelectionToken original = gfx.hPrevBitmap;
  ASSERT_NE(original, nullptr);
  gfx.BeginDraw();
  // Saving again on the second call would store the surface's own bitmap as the one to restore,
  // and EndDraw could no longer put the original back.
  EXPECT_EQ(gfx.hPrevBitmap, original);
  gfx.EndDraw();
  EXPECT_EQ(gfx.hPrevBitmap, nullptr);
  // The context holds what it held before the first BeginDraw: selecting
  // the bitmap again replaces that same object.
  gfx.BeginDraw();
  EXPECT_EQ(gfx.hPrevBitmap, original);
  gfx.EndDraw();
}

TEST(CLCDGfx, EndDrawWithoutBeginDrawDoesNothing) {
  GfxProbe gfx;
  gfx.EndDraw();  // empty surface
  ASSERT_EQ(gfx.Initialize(160, 43), S_OK);
  gfx.EndDraw();
  EXPECT_EQ(gfx.hPrevBitmap, nullptr);
  // Drawing still opens and works afterwards.
  gfx.BeginDraw();
  gfx.ClearScreen();
  gfx.GetHDC()->InvertRect(platform::Rect{1, 1, 3, 2});
  gfx.EndDraw();
  EXPECT_TRUE(litExactly(*gfx.GetScreenBitmap(), platform::Rect{1, 1, 3, 2}));
}

TEST(CLCDGfx, ShutdownWhileDrawingReleasesEverything) {
  GfxProbe gfx;
  ASSERT_EQ(gfx.Initialize(160, 43), S_OK);
  gfx.BeginDraw();
  // Shutdown also ends the open drawing, so the EndDraw that follows has nothing left to restore.
  gfx.Shutdown();
  EXPECT_EQ(gfx.hPrevBitmap, nullptr);
  EXPECT_EQ(gfx.GetHDC(), nullptr);
  gfx.EndDraw();
  EXPECT_EQ(gfx.Initialize(160, 43), S_OK);
}

}  // namespace

}  // namespace Murmurel::test
