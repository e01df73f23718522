// When a scrolling text scrolls at all, and what starts it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/streaming_fixture.h"

namespace Murmurel::test {

namespace {

constexpr const char16_t* kShortText = u"Lobby (3)";

// Draws frames of 50 ms until one differs from the one before; the number
// of frames drawn, or 0 when none differed within `limit`.
int framesUntilMove(StreamingPage& lcd, int limit, std::string* before, std::string* after) {
  std::string previous = lcd.frame(50);
  for (int i = 1; i <= limit; ++i) {
    std::string next = lcd.frame(50);
    if (next != previous) {
      *before = previous;
      *after = next;
      return i;
    }
  }
  return 0;
}

int32_t fittingWidth() {
  StreamingPage lcd(160);
  lcd.text->SetText(kShortText);
  lcd.frame(50);
  return lcd.text->pieceWidth(0);
}

struct FitCase {
  int32_t widthChange;
  bool scrolls;
};

class StreamingFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(StreamingFit, OnlyATextWiderThanItsObjectScrolls) {
  const int32_t textWidth = fittingWidth();
  ASSERT_GT(textWidth, 10);
  ASSERT_LT(textWidth, 150);
  const int32_t width = textWidth + GetParam().widthChange;
  StreamingPage lcd(width);
  lcd.text->SetText(kShortText);
  lcd.frame(50);
  const std::string first = lcd.frame(50);
  EXPECT_GT(litIn(first, 0, width, kTop, kTop + kHeight), 0);
  std::string before, after;
  const int moved = framesUntilMove(lcd, 100, &before, &after);  // 5 s
  if (GetParam().scrolls) {
    EXPECT_EQ(lcd.text->pieceCount(), 4);
    ASSERT_GT(moved, 0);
    EXPECT_TRUE(movedLeftBy(before, after, 7, width));
  } else {
    EXPECT_EQ(lcd.text->pieceCount(), 1);
    EXPECT_EQ(moved, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CLCDStreamingText, StreamingFit,
                         ::testing::Values(FitCase{0, false}, FitCase{-1, true}));

// Runs a long text until its first jump.
void scrollOnce(StreamingPage& lcd) {
  lcd.text->SetText(kLongText);
  lcd.frame(50);  // rebuild
  std::string before, after;
  ASSERT_GT(framesUntilMove(lcd, 70, &before, &after), 0);
  ASSERT_TRUE(movedLeftBy(before, after, 7));
  ASSERT_LT(lcd.text->pieceX(0), 0);
}

TEST(CLCDStreamingText, SettingTheSameTextEveryFrameKeepsItScrolling) {
  StreamingPage lcd(160);
  scrollOnce(lcd);
  std::string previous = lcd.frame(50);
  int moved = 0;
  for (int i = 0; i < 25 && moved == 0; ++i) {
    lcd.text->SetText(kLongText);
    std::string next = lcd.frame(50);
    if (next != previous) {
      moved = i + 1;
      EXPECT_TRUE(movedLeftBy(previous, next, 7));
    }
    previous = next;
  }
  EXPECT_GT(moved, 0);
}

TEST(CLCDStreamingText, ANewTextStartsAgainAndWaits) {
  StreamingPage lcd(160);
  scrollOnce(lcd);
  lcd.text->SetText(u"Another line that is also much too long for the display");
  lcd.frame(50);  // rebuild
  EXPECT_EQ(lcd.text->pieceX(0), 0);
  const std::string standing = lcd.frame(50);
  for (int i = 0; i < 38; ++i) ASSERT_EQ(lcd.frame(50), standing) << "frame " << i;
}

TEST(CLCDStreamingText, ATextLongerThan255IsCutAndStillTheSameNextTime) {
  StreamingPage lcd(160);
  const std::u16string longer(300, u'x');
  lcd.text->SetText(longer.c_str());
  EXPECT_EQ(std::u16string(lcd.text->GetText()), longer.substr(0, 255));
  lcd.frame(50);  // rebuild
  const std::string shown = lcd.frame(50);
  // Set again as the caller does every pass: no restart, so no rebuild.
  lcd.text->SetText(longer.c_str());
  EXPECT_EQ(lcd.frame(50), shown);
  EXPECT_EQ(lcd.text->pieceCount(), 4);
}

class StreamingOrigin : public ::testing::TestWithParam<int> {};

TEST_P(StreamingOrigin, OnlyARealMoveStartsAgain) {
  const int dy = GetParam();
  StreamingPage lcd(160);
  lcd.text->SetText(kLongText);
  lcd.frame(50);
  const std::string unmoved = lcd.frame(50);
  scrollOnce(lcd);
  std::vector<std::string> frames = {lcd.frame(50)};
  // Set every frame, as a caller that lays out its page each pass does.
  for (int i = 0; i < 25; ++i) {
    lcd.text->SetOrigin(0, kTop + dy);
    frames.push_back(lcd.frame(50));
  }
  if (dy == 0) {
    size_t j = 1;
    while (j < frames.size() && frames[j] == frames[j - 1]) ++j;
    ASSERT_LT(j, frames.size()) << "it stopped scrolling";
    EXPECT_TRUE(movedLeftBy(frames[j - 1], frames[j], 7));
    return;
  }
  // frames[1] rebuilt the pieces; from then on it stands at the start, one
  // row lower, through the start delay.
  EXPECT_EQ(lcd.text->pieceX(0), 0);
  for (size_t j = 3; j < frames.size(); ++j) ASSERT_EQ(frames[j], frames[2]) << "frame " << j;
  for (int y = kTop; y < kTop + kHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      ASSERT_EQ(at(frames[2], x, y + dy), at(unmoved, x, y)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CLCDStreamingText, StreamingOrigin, ::testing::Values(0, 1));

}  // namespace

}  // namespace Murmurel::test
