// How a scrolling text moves in time: the start delay, the steps, the
// remainder carried between them, and a long pause between two frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/streaming_fixture.h"

namespace Murmurel::test {

namespace {

// Frames after the one that rebuilt the pieces for a new text; the rebuild
// frame itself shows the pieces before they are laid out.
std::vector<std::string> framesAfterRebuild(StreamingPage& lcd, int count, uint32_t interval) {
  lcd.frame(interval);
  std::vector<std::string> frames;
  for (int i = 0; i < count; ++i) frames.push_back(lcd.frame(interval));
  return frames;
}

// Indices of the frames that differ from the frame before them.
std::vector<int> changes(const std::vector<std::string>& frames) {
  std::vector<int> result;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i] != frames[i - 1]) result.push_back(static_cast<int>(i));
  }
  return result;
}

// The second start puts the wrap of the tick count inside the start delay.
class StreamingTiming : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StreamingTiming, LongTextWaitsThenJumpsSevenPixelsAboutOnceASecond) {
  StreamingPage lcd(160, GetParam());
  lcd.text->SetText(kLongText);
  // Frame k (from 0) is drawn 50 * (k + 2) ms after the text was set.
  std::vector<std::string> frames = framesAfterRebuild(lcd, 160, 50);
  // The delay runs out at 2050 ms (frame 39); that frame only switches to
  // scrolling, so nothing moves before 0.35 pixels a frame add up to 7.
  for (int k = 1; k <= 39; ++k) ASSERT_EQ(frames[k], frames[0]) << "frame " << k;
  std::vector<int> jumps = changes(frames);
  ASSERT_GE(jumps.size(), 5u);
  EXPECT_GE(jumps[0], 39 + 20);
  EXPECT_LE(jumps[0], 39 + 21);
  for (size_t j = 0; j < jumps.size(); ++j) {
    EXPECT_TRUE(movedLeftBy(frames[jumps[j] - 1], frames[jumps[j]], 7)) << "jump " << j;
    if (j > 0) {
      EXPECT_GE(jumps[j] - jumps[j - 1], 20) << "jump " << j;
      EXPECT_LE(jumps[j] - jumps[j - 1], 21) << "jump " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CLCDStreamingText, StreamingTiming,
                         ::testing::Values(100000u, 0xFFFFFC00u));

TEST(CLCDStreamingText, ScrollingStartsOnlyOnceTheStartDelayIsExceeded) {
  struct DrawnAt {
    uint32_t millisecondsAfterText;
    bool scrolling;
  };
  // A frame exactly at the 2000 ms delay still waits; the next millisecond
  // switches, and the switching frame does not move the text yet.
  for (const DrawnAt c : {DrawnAt{1999, false}, DrawnAt{2000, false}, DrawnAt{2001, true}}) {
    StreamingPage lcd(160);
    lcd.text->SetText(kLongText);
    lcd.frame(50);  // lays the pieces out
    lcd.frame(c.millisecondsAfterText - 50);
    EXPECT_EQ(lcd.text->scrolling(), c.scrolling) << c.millisecondsAfterText << " ms";
    EXPECT_EQ(lcd.text->pieceX(0), 0) << c.millisecondsAfterText << " ms";
  }
}

TEST(CLCDStreamingText, FractionsCarryOverFromOneJumpToTheNext) {
  // At 70 ms a frame 0.49 pixels build up: the n-th jump comes in the first
  // frame where 0.49 * frames reaches 7 * n, counted from the switch.
  StreamingPage lcd(160);
  lcd.text->SetText(kLongText);
  std::vector<std::string> frames = framesAfterRebuild(lcd, 130, 70);
  // Frame k is drawn 70 * (k + 2) ms after the text: the switch is frame 27
  // (2030 ms).
  const int switchFrame = 27;
  ASSERT_EQ(frames[switchFrame], frames[0]);
  std::vector<int> jumps = changes(frames);
  const std::vector<int> expected = {15, 29, 43, 58, 72, 86};
  ASSERT_GE(jumps.size(), expected.size());
  for (size_t j = 0; j < expected.size(); ++j) {
    EXPECT_EQ(jumps[j] - switchFrame, expected[j]) << "jump " << j;
    EXPECT_TRUE(movedLeftBy(frames[jumps[j] - 1], frames[jumps[j]], 7)) << "jump " << j;
  }
}

TEST(CLCDStreamingText, ALongPauseMovesByTheWholeDistanceAtOnce) {
  StreamingPage lcd(160);
  lcd.text->SetText(kLongText);
  lcd.frame(50);
  const std::string standing = lcd.frame(2050);  // switches to scrolling
  ASSERT_EQ(lcd.text->pieceX(0), 0);
  // 10 s at 7 pixels a second.
  const std::string moved = lcd.frame(10000);
  EXPECT_EQ(lcd.text->pieceX(0), -70);
  EXPECT_TRUE(movedLeftBy(standing, moved, 70));
}

TEST(CLCDStreamingText, OnlyOnePieceGoesToTheBackPerMove) {
  // A narrow object, so that a long pause carries the text and the gap
  // after it out of view at once.
  StreamingPage lcd(60);
  lcd.text->SetText(u"Lobby of the little server");
  lcd.frame(50);
  lcd.frame(2050);
  auto& text = *lcd.text;
  ASSERT_EQ(text.pieceCount(), 4);
  const int32_t textWidth = text.pieceWidth(0);
  const int32_t gapWidth = text.pieceWidth(1);
  ASSERT_GT(textWidth, 60);
  const int32_t distance = 7 * 30;  // 30 s
  ASSERT_GT(distance, textWidth + gapWidth);

  lcd.frame(30000);
  // Everything moved by the whole distance; the text went to the back and
  // the gap, also out of view, is still in front.
  EXPECT_EQ(text.pieceText(0), u"       ");
  EXPECT_EQ(text.pieceText(1), u"Lobby of the little server");
  EXPECT_EQ(text.pieceText(3), u"Lobby of the little server");
  EXPECT_EQ(text.pieceX(0), textWidth - distance);
  EXPECT_EQ(text.pieceX(1), textWidth + gapWidth - distance);
  EXPECT_EQ(text.pieceX(3), 2 * textWidth + 2 * gapWidth - distance);
  EXPECT_TRUE(text.leadIsFront());

  // The next move takes the gap to the back.
  for (int i = 0; i < 21 && text.pieceX(1) == textWidth + gapWidth - distance; ++i) lcd.frame(50);
  EXPECT_EQ(text.pieceText(0), u"Lobby of the little server");
  EXPECT_EQ(text.pieceX(0), textWidth + gapWidth - distance - 7);
  EXPECT_EQ(text.pieceText(3), u"       ");
  EXPECT_EQ(text.pieceX(3), 3 * textWidth + 2 * gapWidth - distance - 7);
}

}  // namespace

}  // namespace Murmurel::test
