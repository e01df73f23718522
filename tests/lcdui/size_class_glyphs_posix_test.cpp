// The facade's size classes move a line's content up by 2 to 4 pixels (3
// for the 7-point lines). With the Linux build's pinned face no printable
// ASCII glyph reaches into the rows moved out of view, so capitals and
// ascenders stay whole. Linux only: Wine draws with a face of its choosing.
#include <gtest/gtest.h>

#include <string>

#include "lcdclient/LcdRecords.h"
#include "lcdui/CEzLcd.h"
#include "lcdui/CLCDText.h"

namespace Murmurel::test {

namespace {

constexpr int32_t kTop = 10;

int litRows(const LcdScreenBitmap& frame, int32_t top, int32_t bottom) {
  int lit = 0;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = 0; x < kLcdWidth; ++x) {
      lit += frame.pixels[y * kLcdWidth + x] > kLcdLitThreshold ? 1 : 0;
    }
  }
  return lit;
}

TEST(SizeClassGlyphs, NothingReachesTheRowsTheLayoutMovesOut) {
  for (int32_t sizeClass : {0, 1, 2}) {
    CEzLcd lcd(u"Murmurel", kLcdWidth, kLcdHeight);
    ASSERT_EQ(lcd.Initialize(), S_OK);
    CLCDBase* line = lcd.AddTextObject(CEzLcd::kStaticText, sizeClass, 0, kLcdWidth);
    ASSERT_NE(line, nullptr);
    const int32_t shift = -line->GetLogicalOrigin().y;
    const int32_t height = line->GetHeight();
    ASSERT_GT(shift, 0) << sizeClass;
    // Unshifted and lower on the page, the rows the layout would move out
    // lie inside the frame.
    line->SetLogicalOrigin(0, 0);
    ASSERT_EQ(lcd.SetObjectOrigin(line, 0, kTop), S_OK);
    // Six glyphs at a time, so that even the widest fit the line.
    for (char16_t first = u'!'; first <= u'~'; first = static_cast<char16_t>(first + 6)) {
      std::u16string text;
      for (char16_t c = first; c < first + 6 && c <= u'~'; ++c) text += c;
      ASSERT_EQ(lcd.SetObjectText(line, text.c_str()), S_OK);
      ASSERT_EQ(lcd.Draw(), S_OK);
      const LcdScreenBitmap& frame = *lcd.GetScreenBitmap();
      EXPECT_EQ(litRows(frame, kTop, kTop + shift), 0)
          << "size class " << sizeClass << ": \"" << std::string(text.begin(), text.end()) << "\"";
      EXPECT_GT(litRows(frame, kTop + shift, kTop + height), 0) << sizeClass;
    }
  }
}

}  // namespace

}  // namespace Murmurel::test
