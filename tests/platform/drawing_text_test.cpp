// Fonts and text on the LCD-sized surface. Glyph shapes differ between the
// builds (GDI under Wine, our raster on Linux), so these check geometry:
// where lit pixels may be, where not, and how extents relate.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/drawing_surface.h"

namespace Murmurel::test {

namespace {

using platform::DrawTextParams;
using platform::Font;
using platform::LogFont;
using platform::Point;
using platform::Rect;
namespace tf = platform::textformat;

// The negative heights the tests pass ask for the em height in pixels, not the height of the whole
// line cell, so a line measures taller than the number given. std::copy writes the face name's 20
// characters and no terminator, so the name ends where it should only if the rest of faceName is
// already zero.
LogFont description(int32_t height, int32_t weight = 400) {
  LogFont lf;
  lf.height = height;
  lf.weight = weight;
  std::u16string_view face = u"Microsoft Sans Serif";
  std::copy(face.begin(), face.end(), lf.faceName);
  return lf;
}

// Each test gets its own surface with an 11-pixel font selected. The font from before is kept in
// previousFont and put back in TearDown, which runs before the members are destroyed, so the font
// is no longer selected when it goes.
class DrawingText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(surface.IsValid());
    font = Font::Create(description(-11));
    ASSERT_TRUE(font.IsValid());
    previousFont = surface.Dc().SelectFont(font);
    ASSERT_NE(previousFont, nullptr);
    // Transparent mode leaves the pixels around the glyphs as they were; tests that want the line
    // box painted switch to opaque themselves.
    surface.Dc().SetBackgroundMode(platform::kTransparent);
  }
  void TearDown() override { surface.Dc().RestoreFont(previousFont); }

  // The rectangle is taken by value: with CalcRect, DrawText writes the extent into this copy and
  // draws nothing, so callers can reuse one rectangle for several measurements. Pass params only
  // when margins matter.
  Rect Measure(std::u16string_view text, Rect rect, uint32_t format = tf::NoPrefix,
               DrawTextParams* params = nullptr) {
    DrawTextParams local;
    surface.Dc().DrawText(text, rect, format | tf::CalcRect, params ? params : &local);
    return rect;
  }
  // Returns the height DrawText reports, which a caller can use as the lower bound for lit pixels.
  // Margins stay at their defaults here, so a test that needs them calls DrawText directly.
  int Draw(std::u16string_view text, Rect rect, uint32_t format = tf::NoPrefix) {
    DrawTextParams params;
    return surface.Dc().DrawText(text, rect, format, &params);
  }
  // Shared edges count as inside, because the rectangles are half-open: a right edge of 50 means
  // that column 49 is the last one covered.
  static bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }

  Surface surface{160, 43};
  Font font;
  platform::SelectionToken previousFont = nullptr;
};

TEST_F(DrawingText, LineHeightFollowsTheFontHeight) {
  Rect one = Measure(u"Hello", Rect{0, 0, 160, 43});
  EXPECT_EQ(one.left, 0);
  EXPECT_EQ(one.top, 0);
  // An 11-pixel em plus the face's leading: 12 under Wine, 15 with the
  // Linux build's face.
  EXPECT_GE(one.bottom, 11);
  EXPECT_LE(one.bottom, 15);
  // Both "\n" and "\r\n" end one line. Were "\r\n" taken as two breaks, this text would measure
  // four lines high instead of three.
  Rect three = Measure(u"a\nb\r\nc", Rect{0, 0, 160, 43});
  EXPECT_EQ(three.bottom, 3 * one.bottom);
}

TEST_F(DrawingText, MeasuredWidthGrowsWithTheTextAndMayPassTheRectangle) {
  Rect shortText = Measure(u"Lobby", Rect{5, 2, 155, 43});
  Rect longText =
      Measure(u"Lobby (3) and a much longer channel name that never fits", Rect{5, 2, 155, 43});
  EXPECT_EQ(shortText.left, 5);
  EXPECT_GT(shortText.right, 5);
  EXPECT_LT(shortText.right, 155);
  EXPECT_GT(longText.right, 155);  // without word break the line stays whole
  // Both measurements start at row 2, so equal bottoms mean that the long text is still one line.
  EXPECT_EQ(longText.bottom, shortText.bottom);
}

TEST_F(DrawingText, WordBreakWrapsAtSpacesIntoMoreLines) {
  std::u16string_view text = u"one two three four five six";
  // The top is 0, so the measured bottom is the line height itself. The width of 60 limits nothing
  // here, as word break is off.
  Rect single = Measure(text, Rect{0, 0, 60, 12});
  Rect wrapped = Measure(text, Rect{0, 0, 60, 12}, tf::NoPrefix | tf::WordBreak);
  int lineHeight = single.bottom;
  EXPECT_GT(single.right, 60);
  EXPECT_LE(wrapped.right, 60);
  EXPECT_GE(wrapped.bottom, 3 * lineHeight);
  EXPECT_EQ(wrapped.bottom % lineHeight, 0);
  // A word wider than the line is not split; it sets the width.
  Rect longWord =
      Measure(u"Supercalifragilistic ab", Rect{0, 0, 30, 12}, tf::NoPrefix | tf::WordBreak);
  EXPECT_GT(longWord.right, 30);
  // The long word takes the first line alone, past the 30 columns, and "ab" wraps to the second.
  EXPECT_EQ(longWord.bottom, 2 * lineHeight);
}

TEST_F(DrawingText, MarginsWidenTheMeasuredExtent) {
  Rect plain = Measure(u"Hello", Rect{10, 0, 150, 43});
  DrawTextParams params;
  params.leftMargin = 3;
  params.rightMargin = 5;
  Rect margins = Measure(u"Hello", Rect{10, 0, 150, 43}, tf::NoPrefix, &params);
  // Both measurements start at column 10, so the right edges differ by just the two margins: 3 + 5
  // = 8.
  EXPECT_EQ(margins.right, plain.right + 8);
}

TEST_F(DrawingText, LeftMarginShiftsTheDrawnText) {
  Draw(u"Hello", Rect{0, 0, 160, 43});
  Rect plain = surface.LitBox();
  surface.Clear();
  DrawTextParams params;
  params.leftMargin = 7;
  Rect rect{0, 0, 160, 43};
  surface.Dc().DrawText(u"Hello", rect, tf::NoPrefix, &params);
  Rect shifted = surface.LitBox();
  // Both edges must move by 7. A margin that only cut the text, or changed its spacing, would move
  // one edge differently from the other.
  EXPECT_EQ(shifted.left, plain.left + 7);
  EXPECT_EQ(shifted.right, plain.right + 7);
}

TEST_F(DrawingText, PrefixAmpersandsAreDroppedUnlessNoPrefix) {
  Rect rect{0, 0, 160, 43};
  // With format 0 a single ampersand marks a prefix and takes no width, and a doubled one stands
  // for one visible ampersand. So "A&&B" measures like "A&B" does under NoPrefix, where ampersands
  // are ordinary characters.
  EXPECT_EQ(Measure(u"A&B", rect, 0).right, Measure(u"AB", rect, 0).right);
  EXPECT_EQ(Measure(u"A&&B", rect, 0).right, Measure(u"A&B", rect, tf::NoPrefix).right);
  EXPECT_GT(Measure(u"A&B", rect, tf::NoPrefix).right, Measure(u"AB", rect, tf::NoPrefix).right);
}

TEST_F(DrawingText, TextLandsInsideItsRectangle) {
  Rect rect{20, 10, 140, 30};
  int height = Draw(u"Hello world", rect);
  Rect lit = surface.LitBox();
  EXPECT_GT(height, 0);
  // A minimum of lit pixels keeps the box check below from judging a blank or nearly blank frame.
  EXPECT_GT(surface.CountLit(), 10);
  EXPECT_TRUE(Inside(lit, Rect{20, 10, 140, 10 + height})) << toString(lit);
}

TEST_F(DrawingText, ViewportMovesTextByItsOrigin) {
  Draw(u"Hello", Rect{0, 0, 100, 20});
  Rect atOrigin = surface.LitBox();
  surface.Clear();
  // LitBox reads the bitmap in its own pixels, untouched by the viewport, so the origin shows up
  // as a plain shift of the box. The rectangle given to Draw stays the same in both draws.
  surface.Dc().SetViewportOrigin(Point{30, 12});
  Draw(u"Hello", Rect{0, 0, 100, 20});
  Rect moved = surface.LitBox();
  EXPECT_EQ(toString(moved), toString(Rect{atOrigin.left + 30, atOrigin.top + 12,
                                           atOrigin.right + 30, atOrigin.bottom + 12}));
}

TEST_F(DrawingText, TextIsCutAtItsRectangleAndAtTheClip) {
  std::u16string_view text = u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  // Seven rows of the line: through the capitals' top half in either
  // build's face, whose capitals start 2 to 4 rows down.
  Draw(text, Rect{10, 5, 50, 12});
  EXPECT_GT(surface.CountLit(), 0);
  EXPECT_TRUE(Inside(surface.LitBox(), Rect{10, 5, 50, 12})) << surface.Dump();
  surface.Clear();
  // The clip has to be set after Clear, because Clear removes it.
  surface.Dc().SetClipRect(Rect{0, 0, 30, 43});
  Draw(text, Rect{10, 5, 150, 30});
  EXPECT_GT(surface.CountLit(), 0);
  EXPECT_LE(surface.LitBox().right, 30);
  surface.Clear();
  // An empty clip rectangle shuts out all drawing; it must not be taken to mean that there is no
  // clip.
  surface.Dc().SetClipRect(Rect{0, 0, 0, 0});
  Draw(text, Rect{10, 5, 150, 30});
  EXPECT_EQ(surface.CountLit(), 0);
}

TEST_F(DrawingText, LinesBelowTheRectangleAreCut) {
  Rect line = Measure(u"X", Rect{0, 0, 160, 43});
  int h = line.bottom;
  // The rectangle ends halfway down the second line: with a line height of 15 it is 15 + 7 = 22
  // rows high. The rest of line two and all of line three fall below it, where the last check
  // wants darkness.
  Draw(u"X\nX\nX", Rect{0, 0, 160, h + h / 2});
  EXPECT_GT(surface.CountLit(Rect{0, 0, 160, h}), 0);
  EXPECT_EQ(surface.CountLit(Rect{0, h + h / 2, 160, 43}), 0) << surface.Dump();
}

TEST_F(DrawingText, NoClipLetsTextPassTheRectangle) {
  // The same kind of text in a 10-column rectangle would be cut at column 10 without NoClip.
  Draw(u"WWWWWWWWWW", Rect{0, 0, 10, 20}, tf::NoPrefix | tf::NoClip);
  EXPECT_GT(surface.LitBox().right, 10);
}

TEST_F(DrawingText, OpaqueFillsTheLineBoxTransparentOnlyTheGlyphs) {
  std::u16string_view text = u"Hi there";
  Rect extent = Measure(text, Rect{4, 3, 160, 43});
  // Dark glyphs on a lit background: the box shows, the glyphs do not.
  surface.Dc().SetTextColor(platform::MakeColor(0, 0, 0));
  surface.Dc().SetBackgroundColor(platform::MakeColor(255, 255, 255));
  surface.Dc().SetBackgroundMode(platform::kOpaque);
  Draw(text, Rect{4, 3, 160, 43});
  EXPECT_EQ(toString(surface.LitBox()), toString(extent)) << surface.Dump();
  // Fewer lit pixels than the box's area shows that the dark glyphs were drawn over the
  // background, not just the box filled.
  EXPECT_LT(surface.CountLit(), (extent.right - extent.left) * (extent.bottom - extent.top));
  surface.Clear();
  surface.Dc().SetBackgroundMode(platform::kTransparent);
  Draw(text, Rect{4, 3, 160, 43});
  // Dark glyphs on the cleared, dark surface light nothing, so a lit pixel here could only come
  // from a background that should not have been painted.
  EXPECT_EQ(surface.CountLit(), 0);
}

TEST_F(DrawingText, AlignmentPlacesTheLineInTheRectangle) {
  Rect rect{10, 0, 150, 20};
  Draw(u"Mid", rect, tf::NoPrefix | tf::Center);
  Rect centred = surface.LitBox();
  surface.Clear();
  Draw(u"Mid", rect, tf::NoPrefix | tf::Right);
  Rect right = surface.LitBox();
  surface.Clear();
  Draw(u"Mid", rect, tf::NoPrefix);
  Rect left = surface.LitBox();
  // The limits 14 and 146 leave four columns from the edges at 10 and 150 for the blank space a
  // glyph may carry at its sides. The rectangle's middle is (10 + 150) / 2 = 80, with 3 columns of
  // tolerance for the same reason.
  EXPECT_LT(left.left, 14);
  EXPECT_GE(right.right, 146);
  EXPECT_LE(right.right, 150);
  int middle = (centred.left + centred.right) / 2;
  EXPECT_NEAR(middle, 80, 3);
  EXPECT_EQ(centred.right - centred.left, right.right - right.left);
}

TEST_F(DrawingText, EmptyTextDrawsNothing) {
  surface.Dc().SetBackgroundMode(platform::kOpaque);
  Draw(u"", Rect{0, 0, 160, 43});
  EXPECT_EQ(surface.CountLit(), 0);
  int lineHeight = Measure(u"X", Rect{0, 0, 160, 43}).bottom;
  Rect measured = Measure(u"", Rect{3, 4, 160, 43});
  // Empty text has no width, so right equals left, but it still measures one line high.
  EXPECT_EQ(toString(measured), toString(Rect{3, 4, 3, 4 + lineHeight}));
}

TEST(DrawingFont, HeightsAndWeightDescribeBack) {
  for (int32_t height : {-9, -11, -16}) {
    Font font = Font::Create(description(height, 700));
    ASSERT_TRUE(font.IsValid());
    LogFont back;
    ASSERT_TRUE(font.Describe(&back));
    EXPECT_EQ(back.height, height);
    EXPECT_EQ(back.weight, 700);
    // The string is built up to the first null, so this also needs the described name to come back
    // terminated.
    EXPECT_EQ(std::u16string(back.faceName), u"Microsoft Sans Serif");
  }
}

TEST(DrawingFont, DescriptionRoundTripKeepsEveryOtherField) {
  LogFont lf = description(-16, 700);
  lf.italic = 1;
  lf.charSet = 1;
  lf.quality = 3;
  lf.pitchAndFamily = 0x22;
  Font font = Font::Create(lf);
  LogFont back;
  ASSERT_TRUE(font.Describe(&back));
  // Only the weight is changed in the description read back before a second font is made from it.
  // A field lost by either Create or Describe would differ in the final reading.
  back.weight = 400;
  Font lighter = Font::Create(back);
  LogFont again;
  ASSERT_TRUE(lighter.Describe(&again));
  EXPECT_EQ(again.height, -16);
  EXPECT_EQ(again.weight, 400);
  EXPECT_EQ(again.italic, 1);
  EXPECT_EQ(again.charSet, 1);
  EXPECT_EQ(again.quality, 3);
  EXPECT_EQ(again.pitchAndFamily, 0x22);
  EXPECT_EQ(std::u16string(again.faceName), u"Microsoft Sans Serif");
}

// Eight points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11, and negative
// because it is an em height.
TEST(DrawingFont, StockDefaultGuiFontIsEightPointAndNotOwned) {
  LogFont back;
  {
    Font stock = Font::StockDefaultGui();
    ASSERT_TRUE(stock.IsValid());
    ASSERT_TRUE(stock.Describe(&back));
  }
  EXPECT_EQ(back.height, -11);
  EXPECT_NE(back.faceName[0], u'\0');
  // Destroying a wrapper of the stock font left the font itself alone.
  Font again = Font::StockDefaultGui();
  LogFont twice;
  ASSERT_TRUE(again.Describe(&twice));
  EXPECT_EQ(twice.height, -11);
}

TEST(DrawingFont, InvalidFontDescribesNothingAndIsNotSelected) {
  Font none;
  LogFont untouched;
  // A marker value: a failing Describe must leave the caller's structure as it was.
  untouched.height = 42;
  EXPECT_FALSE(none.Describe(&untouched));
  EXPECT_EQ(untouched.height, 42);
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  // Null is also what the fixture's SetUp takes as a failed selection.
  EXPECT_EQ(surface.Dc().SelectFont(none), nullptr);
}

TEST(DrawingFont, BiggerAndBolderFontsDrawBiggerText) {
  Surface surface(160, 43);
  ASSERT_TRUE(surface.IsValid());
  auto measure = [&](int32_t height, int32_t weight) {
    Font font = Font::Create(description(height, weight));
    platform::SelectionToken was = surface.Dc().SelectFont(font);
    Rect rect{0, 0, 160, 43};
    DrawTextParams params;
    surface.Dc().DrawText(u"Channel Commander", rect, tf::NoPrefix | tf::CalcRect, &params);
    // The earlier font goes back before the local one is destroyed at the end of the lambda, so no
    // destroyed font stays selected between measurements.
    surface.Dc().RestoreFont(was);
    return rect;
  };
  Rect small = measure(-9, 400);
  Rect normal = measure(-11, 400);
  Rect bold = measure(-11, 700);
  Rect large = measure(-16, 400);
  EXPECT_LT(small.bottom, normal.bottom);
  EXPECT_LT(normal.bottom, large.bottom);
  EXPECT_LT(small.right, normal.right);
  EXPECT_LT(normal.right, large.right);
  // Weight may change only the width: bold text runs wider, but its line height must match the
  // normal font's.
  EXPECT_GT(bold.right, normal.right);
  EXPECT_EQ(bold.bottom, normal.bottom);
}

}  // namespace

}  // namespace Murmurel::test
