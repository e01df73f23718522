// The facade's objects: what AddTextObject makes for each kind and size
// class, and how handles are checked before they are used.
#include <gtest/gtest.h>

#include <string>

#include "lcdui/CEzLcd.h"
#include "lcdui/CLCDIcon.h"
#include "lcdui/CLCDStreamingText.h"
#include "lcdui/CLCDText.h"
#include "platform/drawing.h"
#include "platform/library.h"
#include "platform/text.h"
#include "tests/support/facade_fixture.h"
#include "tests/support/streaming_fixture.h"

namespace Murmurel::test {

namespace {

// Checks the objects a facade page makes and the handles it accepts for them. A table of size
// classes drives the tests of both text kinds, and a drawn frame confirms that an unlisted class
// looks like class 1. AddTextObject and AddIconObject return a CLCDBase pointer that serves as the
// handle, and the later calls on the page look it up among the page's own objects before they act.
// Tests that look at pixels run a pass first and then count or compare the characters of the last
// frame's text.
struct SizeCase {
  int32_t sizeClass;
  int32_t height;
  // Negative as in a Windows LOGFONT, where it means the character height without internal
  // leading. It is points times 96 / 72, rounded: 7 points give 9.33 and so -9, 8 give 10.67 and
  // so -11, 12 give exactly -16.
  int32_t fontHeight;  // of 7, 8 and 12 points at 96 dots per inch
  bool bold;
  int32_t logicalY;
};

// Shared by the static and the scrolling test, so the five cases run once for each kind.
class FacadeSizeClass : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FacadeSizeClass, StaticTextTakesTheSizeOfItsClass) {
  const SizeCase c = GetParam();
  FacadeProbe lcd(kName, 160, 43);
  CLCDBase* handle = lcd.AddTextObject(CEzLcd::kStaticText, c.sizeClass, 1, 150);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetObjectType(), 1);
  EXPECT_EQ(handle->GetSize(), (LcdSize{150, c.height}));
  EXPECT_EQ(handle->GetLogicalOrigin().x, 0);
  EXPECT_EQ(handle->GetLogicalOrigin().y, c.logicalY);
  EXPECT_EQ(handle->GetBackgroundMode(), platform::kOpaque);
  // The handle is of the base type; the font is read through the concrete class.
  auto* text = dynamic_cast<CLCDText*>(handle);
  ASSERT_NE(text, nullptr);
  platform::LogFont font;
  ASSERT_TRUE(text->GetFont().Describe(&font));
  EXPECT_EQ(font.height, c.fontHeight);
  // Compares two truth values, so a class that is not bold may have any weight other than 700.
  EXPECT_EQ(font.weight == 700, c.bold) << font.weight;
  // Wrapped in a string so that the text is compared and not the pointers.
  EXPECT_EQ(std::u16string(font.faceName), u"Microsoft Sans Serif");
}

TEST_P(FacadeSizeClass, ScrollingTextTakesTheSizeOfItsClass) {
  const SizeCase c = GetParam();
  FacadeProbe lcd(kName, 160, 43);
  CLCDBase* handle = lcd.AddTextObject(CEzLcd::kScrollingText, c.sizeClass, 0, 120);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetObjectType(), 0);
  EXPECT_NE(dynamic_cast<CLCDStreamingText*>(handle), nullptr);
  EXPECT_EQ(handle->GetSize(), (LcdSize{120, c.height}));
  EXPECT_EQ(handle->GetLogicalOrigin().y, c.logicalY);
}

// Classes 7 and -1 carry the numbers of class 1: a class outside 0 to 2, on either side, gets that
// size.
INSTANTIATE_TEST_SUITE_P(CEzLcd, FacadeSizeClass,
                         ::testing::Values(SizeCase{0, 12, -9, false, -3},
                                           SizeCase{1, 13, -11, false, -2},
                                           SizeCase{2, 20, -16, true, -4},
                                           SizeCase{7, 13, -11, false, -2},
                                           SizeCase{-1, 13, -11, false, -2}));

// Size class 7 draws exactly as class 1, for both kinds; class 0 does not.
TEST_F(FacadeTest, SizeClassSevenDrawsAsClassOne) {
  const char16_t* line = u"Lobby (3)";
  for (int32_t kind : {CEzLcd::kScrollingText, CEzLcd::kStaticText}) {
    SCOPED_TRACE(kind);
    // A new page for each kind, so that the objects of the first round are not drawn into the
    // second frame.
    lcd = std::make_unique<FacadeProbe>(kName, 160, 43);
    CLCDBase* one = lcd->AddTextObject(kind, 1, 0, 160);
    CLCDBase* seven = lcd->AddTextObject(kind, 7, 0, 160);
    CLCDBase* zero = lcd->AddTextObject(kind, 0, 0, 160);
    // At 14 and 28 the three lines take rows 0 to 12, 14 to 26 and 28 to 39, which keeps them
    // apart and within the 43 rows.
    ASSERT_EQ(lcd->SetObjectOrigin(seven, 0, 14), S_OK);
    ASSERT_EQ(lcd->SetObjectOrigin(zero, 0, 28), S_OK);
    for (CLCDBase* handle : {one, seven, zero}) ASSERT_EQ(lcd->SetObjectText(handle, line), S_OK);
    Pass();
    Pass();  // a scrolling text shows its pieces from its second frame on
    const std::string frame = LastFrame();
    ASSERT_FALSE(frame.empty());
    // Two blank areas would also be equal, so something has to be lit first.
    ASSERT_GT(litIn(frame, 0, 160, 0, 13), 0);
    std::string rowsOne, rowsSeven, rowsZero;
    for (int y = 0; y < 13; ++y) {
      // A row is 160 pixel characters and a line break, hence the step of 161. Row 14, the first
      // of the second object, starts at 14 * 161 = 2254.
      rowsOne += frame.substr(static_cast<size_t>(y * 161), 160);
      rowsSeven += frame.substr(static_cast<size_t>((y + 14) * 161), 160);
    }
    for (int y = 0; y < 12; ++y) rowsZero += frame.substr(static_cast<size_t>((y + 28) * 161), 160);
    EXPECT_EQ(rowsSeven, rowsOne);
    // Class 0 is one row shorter, so the text of class 1 is cut to the same 12 * 160 = 1920
    // characters. Otherwise the lengths alone would make the two differ.
    EXPECT_NE(rowsZero, rowsOne.substr(0, rowsZero.size()));
  }
}

TEST(CEzLcd, AKindOtherThanTextReturnsNullAndAddsNothing) {
  FacadeProbe lcd(kName, 160, 43);
  ASSERT_NE(lcd.AddTextObject(CEzLcd::kStaticText, 1, 0, 150), nullptr);
  // 2 is the type an icon object reports, but it cannot be used to make one here.
  for (int32_t kind : {2, 3, -1}) {
    EXPECT_EQ(lcd.AddTextObject(kind, 1, 0, 150), nullptr) << kind;
    EXPECT_EQ(lcd.objectCount(), 1u) << kind;
  }
}

TEST(CEzLcd, HandlesThatAreNotThePagesObjectsAreRefused) {
  FacadeProbe lcd(kName, 160, 43);
  FacadeProbe other(kName, 160, 43);
  CLCDBase* line = lcd.AddTextObject(CEzLcd::kStaticText, 1, 0, 150);
  CLCDBase* scrolling = lcd.AddTextObject(CEzLcd::kScrollingText, 1, 0, 150);
  CLCDBase* icon = lcd.AddIconObject(nullptr, 16, 16);
  CLCDBase* foreign = other.AddTextObject(CEzLcd::kStaticText, 1, 0, 150);
  // Set up like a static text, down to its type number, but never added to a page. Only a lookup
  // among the page's objects can tell it apart.
  CLCDText loose;
  loose.Initialize();
  loose.SetObjectType(1);

  EXPECT_EQ(lcd.FindObject(line), line);
  EXPECT_EQ(lcd.FindObject(icon), icon);
  for (CLCDBase* handle :
       {foreign, static_cast<CLCDBase*>(&loose), static_cast<CLCDBase*>(nullptr)}) {
    EXPECT_EQ(lcd.FindObject(handle), nullptr);
    EXPECT_EQ(lcd.SetObjectText(handle, u"changed"), E_FAIL);
    EXPECT_EQ(lcd.SetObjectOrigin(handle, 5, 6), E_FAIL);
    EXPECT_EQ(lcd.SetObjectVisible(handle, FALSE), E_FAIL);
  }
  // A text made by AddTextObject starts with a single space, and one that was only initialised
  // starts empty. Both still hold that, so the refused calls changed nothing.
  EXPECT_EQ(std::u16string(dynamic_cast<CLCDText*>(foreign)->GetText()), u" ");
  EXPECT_EQ(std::u16string(loose.GetText()), u"");
  EXPECT_EQ(foreign->GetOrigin().x, 0);
  EXPECT_EQ(foreign->IsVisible(), TRUE);

  // An icon has no text, but moves and hides.
  EXPECT_EQ(lcd.SetObjectText(icon, u"changed"), E_FAIL);
  EXPECT_EQ(lcd.SetObjectOrigin(icon, 0, 23), S_OK);
  EXPECT_EQ(icon->GetOrigin().y, 23);
  EXPECT_EQ(lcd.SetObjectVisible(icon, FALSE), S_OK);
  EXPECT_EQ(icon->IsVisible(), FALSE);

  EXPECT_EQ(lcd.SetObjectText(line, u"Lobby (3)"), S_OK);
  EXPECT_EQ(std::u16string(dynamic_cast<CLCDText*>(line)->GetText()), u"Lobby (3)");
  // The same call works for both text kinds, although they are reached through different classes.
  EXPECT_EQ(lcd.SetObjectText(scrolling, u"Lobby (3)"), S_OK);
  EXPECT_EQ(std::u16string(dynamic_cast<CLCDStreamingText*>(scrolling)->GetText()), u"Lobby (3)");
}

TEST_F(FacadeTest, AnIconObjectDrawsItsIconAtItsOrigin) {
  platform::Icon icon = platform::Icon::LoadFromFile(
      platform::AnsiToUtf16(platform::ProgramDirectory() + "ts.ico"), 16, 16);
  ASSERT_TRUE(icon.IsValid());
  CLCDBase* handle = lcd->AddIconObject(&icon, 16, 16);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetObjectType(), 2);
  EXPECT_EQ(handle->GetSize(), (LcdSize{16, 16}));
  ASSERT_EQ(lcd->SetObjectOrigin(handle, 30, 23), S_OK);
  Pass();
  const std::string frame = LastFrame();
  // The icon's square runs from 30 to 30 + 16 = 46 across and from 23 to 23 + 16 = 39 down.
  EXPECT_GT(litIn(frame, 30, 46, 23, 39), 0);
  // Equal counts for the whole frame and the square mean that nothing was drawn outside it.
  EXPECT_EQ(litIn(frame, 0, 160, 0, 43), litIn(frame, 30, 46, 23, 39));
}

}  // namespace

}  // namespace Murmurel::test
