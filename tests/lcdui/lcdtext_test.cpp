/*
 * Checks a text object from its setters to the pixels it leaves on a 160 by 43 surface. The
 * setters change the font, text, margins and format bits, and those that affect the measured size
 * raise recalcExtent. OnDraw then measures if needed, fills the background when opaque, and paints
 * and inverts visible text. The extents therefore stay at zero until a first draw. Most drawing
 * tests count lit pixels, starting from a lit surface to see erasing and from a dark one to see
 * glyphs.
 */
#include "lcdui/CLCDText.h"

#include <gtest/gtest.h>

#include <string>

#include "lcdui/CLCDCollection.h"
#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

// Exposes the text object's fields.
class TextProbe : public CLCDText {
 public:
  using CLCDText::alignment;
  using CLCDText::recalcExtent;
  using CLCDText::textFormat;
  using CLCDText::textLength;
};

// Stands in as the parent for drawAlone, so that a text is drawn through a collection, as it would
// be on a page.
class Collection : public CLCDCollection {};

// A failed Describe is recorded as a failure but does not stop the test, so the values checked
// after it mean nothing in that case.
platform::LogFont describe(CLCDText& text) {
  platform::LogFont description;
  EXPECT_TRUE(text.GetFont().Describe(&description));
  return description;
}

std::u16string faceOf(const platform::LogFont& description) {
  return std::u16string(description.faceName);
}

// A text object as the page makes its lines, at (x, y) with width x height.
void configure(CLCDText& text, int x, int y, int width, int height, int points = 8) {
  // Initialize comes first because the font is not valid before it, and the font setters below
  // change that font. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(text.Initialize(), S_OK);
  text.SetOrigin(x, y);
  text.SetFontFaceName(u"Microsoft Sans Serif");
  text.SetBackgroundMode(platform::kOpaque);
  text.SetSize(width, height);
  text.SetFontPointSize(points);
}

// Draws `text` alone on a surface that is all lit or all dark first.
const LcdScreenBitmap& drawAlone(Canvas& canvas, CLCDText& text, bool allLit = false) {
  // The collection lives only for this call, while the returned frame is the reference that
  // canvas.end() gives. A caller that compares two frames copies the first one before it draws
  // again.
  Collection page;
  page.AddObject(&text);
  canvas.begin(allLit);
  page.OnDraw(canvas.gfx);
  return canvas.end();
}

TEST(CLCDText, InitializeGivesAnEightPointFont) {
  TextProbe text;
  EXPECT_FALSE(text.GetFont().IsValid());
  ASSERT_EQ(text.Initialize(), S_OK);
  EXPECT_TRUE(text.GetFont().IsValid());
  EXPECT_EQ(describe(text).height, -11);
  EXPECT_EQ(text.textFormat, platform::textformat::NoPrefix);
  EXPECT_EQ(text.recalcExtent, TRUE);
}

TEST(CLCDText, PointSizesAtNinetySixDotsPerInch) {
  struct Case {
    int points;
    int height;
  };
  // The height is points * 96 / 72, rounded to the nearest whole number and negated: 7 gives 9.33
  // and so -9, 8 gives 10.67 and so -11, 10 gives 13.33 and so -13.
  for (Case c : {Case{7, -9}, Case{8, -11}, Case{12, -16}, Case{1, -1}, Case{10, -13}}) {
    CLCDText text;
    ASSERT_EQ(text.Initialize(), S_OK);
    text.SetFontPointSize(c.points);
    EXPECT_EQ(describe(text).height, c.height) << c.points << " points";
  }
}

TEST(CLCDText, FontSettersKeepTheOtherProperties) {
  CLCDText text;
  ASSERT_EQ(text.Initialize(), S_OK);
  text.SetFontFaceName(u"Microsoft Sans Serif");
  text.SetFontWeight(700);
  text.SetFontPointSize(12);
  platform::LogFont after = describe(text);
  EXPECT_EQ(after.weight, 700);
  EXPECT_EQ(after.height, -16);
  EXPECT_EQ(faceOf(after), u"Microsoft Sans Serif");

  // Changing the face last shows that weight 700 and height -16 survive it; a setter that rebuilt
  // the font from defaults would lose both.
  text.SetFontFaceName(u"Another Face");
  after = describe(text);
  EXPECT_EQ(after.weight, 700);
  EXPECT_EQ(after.height, -16);
  EXPECT_EQ(faceOf(after), u"Another Face");

  // Null leaves the current face in place instead of clearing it.
  text.SetFontFaceName(nullptr);
  EXPECT_EQ(faceOf(describe(text)), u"Another Face");
}

TEST(CLCDText, FaceNameIsCutAt31Characters) {
  CLCDText text;
  ASSERT_EQ(text.Initialize(), S_OK);
  const std::u16string longName(40, u'x');
  text.SetFontFaceName(longName.c_str());
  EXPECT_EQ(faceOf(describe(text)), std::u16string(31, u'x'));
}

TEST(CLCDText, SetTextIgnoresNullAndTheTextItHolds) {
  TextProbe text;
  ASSERT_EQ(text.Initialize(), S_OK);
  text.SetText(u"Lobby (3)");
  EXPECT_EQ(std::u16string(text.GetText()), u"Lobby (3)");
  EXPECT_EQ(text.textLength, 9);

  // The margins and the cleared flag act as markers. A real change of text resets all three, so
  // their survival proves that both calls below returned without doing anything.
  text.SetLeftMargin(5);
  text.SetRightMargin(6);
  text.recalcExtent = FALSE;
  text.SetText(u"Lobby (3)");
  text.SetText(nullptr);
  EXPECT_EQ(text.GetLeftMargin(), 5);
  EXPECT_EQ(text.GetRightMargin(), 6);
  EXPECT_EQ(text.recalcExtent, FALSE);
  EXPECT_EQ(std::u16string(text.GetText()), u"Lobby (3)");

  // A different text sets the margins back to 0 and asks for a new measurement, so a caller has to
  // set margins after the text.
  text.SetText(u"Lobby (4)");
  EXPECT_EQ(text.GetLeftMargin(), 0);
  EXPECT_EQ(text.GetRightMargin(), 0);
  EXPECT_EQ(text.recalcExtent, TRUE);

  // An empty string is a real text and replaces the old one, unlike null.
  text.SetText(u"");
  EXPECT_EQ(text.textLength, 0);
  EXPECT_EQ(std::u16string(text.GetText()), u"");
}

TEST(CLCDText, LongTextIsCutTo255CodeUnits) {
  TextProbe text;
  ASSERT_EQ(text.Initialize(), S_OK);
  std::u16string longText;
  for (int i = 0; i < 300; ++i) longText += static_cast<char16_t>(u'a' + i % 26);
  text.SetText(longText.c_str());
  EXPECT_EQ(text.textLength, 255);
  EXPECT_EQ(std::u16string(text.GetText()), longText.substr(0, 255));
  // The same long text again is the text already held.
  text.SetLeftMargin(3);
  // The comparison has to take the cut into account: 300 code units are given and 255 are held,
  // yet the margin of 3 survives because both match after cutting.
  text.SetText(longText.c_str());
  EXPECT_EQ(text.GetLeftMargin(), 3);
}

TEST(CLCDText, AlignmentReplacesTheEarlierBitsAndWordWrapItsOwn) {
  TextProbe text;
  // There is no Initialize here, so NoPrefix is already part of the format from construction.
  // Right (2) is set before centre (1) to show that the earlier bit is cleared and not merely
  // joined by the new one.
  text.SetAlignment(2);
  text.SetAlignment(1);
  EXPECT_EQ(text.textFormat, platform::textformat::NoPrefix | platform::textformat::Center);
  EXPECT_EQ(text.alignment, 1u);
  // Alignment moves the text without changing its size, so it leaves the flag alone; word wrap
  // changes the line breaks and must raise it.
  text.recalcExtent = FALSE;
  text.SetAlignment(2);
  EXPECT_EQ(text.recalcExtent, FALSE);
  text.SetWordWrap(TRUE);
  EXPECT_EQ(text.recalcExtent, TRUE);
  EXPECT_EQ(text.textFormat, platform::textformat::NoPrefix | platform::textformat::Right |
                                 platform::textformat::WordBreak);
  text.SetWordWrap(FALSE);
  EXPECT_EQ(text.textFormat, platform::textformat::NoPrefix | platform::textformat::Right);
}

TEST(CLCDText, OpaqueTextErasesItsAreaAndDrawsLitGlyphs) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 20, 10, 60, 13);
  text.SetText(u"Hello");
  // The surface holds 160 * 43 = 6880 pixels and the object covers 60 * 13 = 780, so 6100 stay lit
  // outside it whatever the glyphs look like.
  const LcdScreenBitmap& frame = drawAlone(canvas, text, true);
  const platform::Rect area{20, 10, 80, 23};
  // Everything outside stays lit, everything inside is dark but the glyphs.
  EXPECT_EQ(countLit(frame), 160 * 43 - 60 * 13 + countLit(frame, area));
  const int glyphs = countLit(frame, area);
  EXPECT_GT(glyphs, 20);
  // Glyphs must cover less than half of the area, or 390 pixels, which tells dark background with
  // lit glyphs apart from the inverted picture.
  EXPECT_LT(glyphs, 60 * 13 / 2);
  // The glyphs sit at the left of the area, text "Hello" well within 60.
  for (int y = area.top; y < area.bottom; ++y) EXPECT_FALSE(isLit(frame, 79, y));
}

TEST(CLCDText, EmptyTextErasesWhenOpaqueAndDoesNothingWhenTransparent) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 20, 10, 60, 13);
  text.SetText(u"");
  const platform::Rect area{20, 10, 80, 23};
  // The fill does not depend on there being text: 6100 pixels stay lit, and the area itself is
  // completely dark.
  EXPECT_EQ(countLit(drawAlone(canvas, text, true)), 160 * 43 - 60 * 13);
  EXPECT_EQ(countLit(drawAlone(canvas, text, true), area), 0);

  text.SetBackgroundMode(platform::kTransparent);
  EXPECT_EQ(countLit(drawAlone(canvas, text, true)), 160 * 43);
  EXPECT_EQ(text.GetHExtent(), (LcdSize{0, 0}));
}

TEST(CLCDText, TransparentTextPaintsOnlyItsGlyphs) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText opaque, transparent;
  configure(opaque, 20, 10, 60, 13);
  configure(transparent, 20, 10, 60, 13);
  transparent.SetBackgroundMode(platform::kTransparent);
  opaque.SetText(u"Hello");
  transparent.SetText(u"Hello");
  // The pixels are copied into a string because the next drawAlone reuses the same canvas, and the
  // frame reference could then show the second picture.
  const std::string glyphs = [&] {
    const LcdScreenBitmap& frame = drawAlone(canvas, opaque);
    return std::string(reinterpret_cast<const char*>(frame.pixels), sizeof frame.pixels);
  }();
  // On a dark surface both give the same lit pixels.
  const LcdScreenBitmap& frame = drawAlone(canvas, transparent);
  for (size_t i = 0; i < sizeof frame.pixels; ++i) {
    // Both sides are reduced to lit or dark at 128 before comparing, so small differences in grey
    // value do not matter.
    ASSERT_EQ(frame.pixels[i] > 128, static_cast<uint8_t>(glyphs[i]) > 128) << "byte " << i;
  }
  EXPECT_GT(countLit(frame), 20);
  // On a lit surface it leaves everything lit: it erased nothing.
  EXPECT_EQ(countLit(drawAlone(canvas, transparent, true)), 160 * 43);
}

TEST(CLCDText, InversionCoversTheLogicalRectangle) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 10, 5, 100, 13);
  // The logical size is made smaller than the object's 100 by 13, so inverting the wrong rectangle
  // would light pixels outside the 50 by 10 one and break the count.
  text.SetLogicalSize(50, 10);
  text.SetText(u"i");
  text.SetInverted(TRUE);
  const LcdScreenBitmap& frame = drawAlone(canvas, text);
  const platform::Rect logical{10, 5, 60, 15};
  // Lit all over the logical rectangle except a few dark glyph pixels;
  // nothing lit outside it.
  const int lit = countLit(frame, logical);
  EXPECT_EQ(countLit(frame), lit);
  // The logical rectangle has 500 pixels, and the letter may darken fewer than 40 of them but at
  // least one.
  EXPECT_GT(lit, 50 * 10 - 40);
  EXPECT_LT(lit, 50 * 10);
  // The narrow glyph sits at the left; the right part is all lit.
  EXPECT_EQ(countLit(frame, platform::Rect{30, 5, 60, 15}), 30 * 10);
}

TEST(CLCDText, WideTextIsCutAndItsHorizontalExtentIsFull) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 10, 0, 40, 13);
  const char16_t* wide = u"Alice Bob Carol Dave Eve";
  text.SetText(wide);
  // SetText only marks the extents as out of date; the measuring happens during the draw below.
  EXPECT_EQ(text.GetHExtent(), (LcdSize{0, 0}));
  EXPECT_EQ(text.GetVExtent(), (LcdSize{0, 0}));
  const LcdScreenBitmap& frame = drawAlone(canvas, text);
  const platform::Rect box = litBounds(frame);
  EXPECT_GE(box.left, 10);
  EXPECT_LE(box.right, 50);
  EXPECT_GT(box.right, 40);  // the text runs to the cut
  EXPECT_LE(box.bottom, 13);

  const LcdSize h = text.GetHExtent();
  const LcdSize v = text.GetVExtent();
  EXPECT_GT(h.width, 80);  // far wider than the object
  EXPECT_GT(h.height, 8);
  EXPECT_LT(h.height, 20);            // one line
  // The horizontal extent measures the text on one line without regard to the object, while the
  // vertical one wraps it at 40 pixels and so grows in height instead.
  EXPECT_LE(v.width, 40);             // wrapped at the object's width
  EXPECT_GE(v.height, 3 * h.height);  // over several lines
}

TEST(CLCDText, MeasuresOnlyAfterAChange) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 0, 0, 40, 13);
  text.SetText(u"Alice Bob Carol");
  drawAlone(canvas, text);
  // Kept for comparison: this is the text wrapped at width 40, and it must stay the reported
  // extent even after the object becomes 160 wide.
  const LcdSize wrapped = text.GetVExtent();
  // A new size alone does not measure again.
  text.SetSize(160, 13);
  drawAlone(canvas, text);
  EXPECT_EQ(text.GetVExtent(), wrapped);
  // A new text does, against the size of the moment.
  text.SetText(u"Alice Bob Carol.");
  drawAlone(canvas, text);
  // At width 160 the new text fits on one line, so the wrapped and unwrapped heights agree. This
  // proves that the measurement used the new width.
  EXPECT_EQ(text.GetVExtent().height, text.GetHExtent().height);
  EXPECT_LT(text.GetVExtent().height, wrapped.height);
  // So does a font change.
  const LcdSize before = text.GetHExtent();
  text.SetFontPointSize(12);
  drawAlone(canvas, text);
  EXPECT_GT(text.GetHExtent().width, before.width);
}

TEST(CLCDText, HiddenTextCalledDirectlyFillsAndMeasuresButDrawsNothing) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 0, 0, 60, 13);
  text.SetText(u"Hello");
  text.SetInverted(TRUE);
  text.SetVisible(FALSE);
  canvas.begin(true);
  // OnDraw is called on the text itself and not through drawAlone's collection, so the text's own
  // handling of the visible flag is what gets tested.
  text.OnDraw(canvas.gfx);
  const LcdScreenBitmap& frame = canvas.end();
  // The result is 6100 lit pixels: the opaque fill still darkens the area, but neither glyphs nor
  // the inversion light anything in it.
  EXPECT_EQ(countLit(frame), 160 * 43 - 60 * 13);
  EXPECT_GT(text.GetHExtent().width, 10);
}

TEST(CLCDText, AlignmentPlacesTheText) {
  // The object spans x = 20 to 140, so its thirds are 40 pixels wide: 20 to 60, 60 to 100 and 100
  // to 140.
  struct Case {
    int alignment;
    int minLeft;
    int maxRight;
  };
  // A short text in a 120-pixel object at x = 20: left in the first third,
  // centred around 80, right in the last third.
  for (Case c : {Case{0, 20, 60}, Case{1, 60, 100}, Case{2, 100, 140}}) {
    Canvas canvas;
    ASSERT_EQ(canvas.initialized, S_OK);
    CLCDText text;
    configure(text, 20, 0, 120, 13);
    text.SetAlignment(c.alignment);
    text.SetText(u"Mic");
    const platform::Rect box = litBounds(drawAlone(canvas, text));
    EXPECT_GE(box.left, c.minLeft) << "alignment " << c.alignment;
    EXPECT_LE(box.right, c.maxRight) << "alignment " << c.alignment;
    EXPECT_GT(box.right - box.left, 5) << "alignment " << c.alignment;
  }
}

TEST(CLCDText, LeftMarginMovesTheText) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  CLCDText text;
  configure(text, 0, 0, 120, 13);
  text.SetText(u"Mic");
  const int plain = litBounds(drawAlone(canvas, text)).left;
  // The margin is set after the text because SetText would reset it. Comparing with the plain
  // position keeps the font's own left gap out of the result.
  text.SetLeftMargin(30);
  const int moved = litBounds(drawAlone(canvas, text)).left;
  EXPECT_EQ(moved, plain + 30);
}

}  // namespace

}  // namespace Murmurel::test
