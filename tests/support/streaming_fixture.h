// A scrolling text on a page of its own, set up as the facade sets one up,
// with a fake clock that the tests move frame by frame, and checks on
// frames taken as text (43 rows of '#' and '.').
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "lcdclient/LcdRecords.h"
#include "lcdui/CLCDManager.h"
#include "lcdui/CLCDStreamingText.h"
#include "tests/support/frame_text.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::test {

// Reads the pieces of a scrolling text.
class StreamingProbe : public CLCDStreamingText {
 public:
  int pieceCount() const { return static_cast<int>(objects.size()); }
  CLCDText& piece(int index) const {
    auto it = objects.begin();
    std::advance(it, index);
    return *static_cast<CLCDText*>(*it);
  }
  std::u16string pieceText(int index) const { return piece(index).GetText(); }
  int32_t pieceX(int index) const { return piece(index).GetLogicalOrigin().x; }
  int32_t pieceWidth(int index) const { return piece(index).GetHExtent().width; }
  bool leadIsFront() const { return pieceCount() > 0 && leadPiece == &piece(0); }
  bool scrolling() const { return scrollState != 0; }
};

constexpr const char16_t* kLongText =
    u"Murmurel shows a line that is far too long for the little keyboard display";
constexpr int kTop = 15;
constexpr int kHeight = 13;

// One scrolling text at (0, kTop), 13 pixels high with an 8-point font and
// its content 2 pixels up: size class 1 of the facade.
class StreamingPage {
 public:
  explicit StreamingPage(int width, uint32_t start = 100000) : clock(start) {
    page.Initialize();
    text->Initialize();
    text->SetOrigin(0, kTop);
    text->SetFontFaceName(u"Microsoft Sans Serif");
    text->SetAlignment(0);
    text->SetText(u" ");
    text->SetGapText(u"       ");
    text->SetSpeed(7);
    text->SetStepSize(7);
    text->SetStartDelay(2000);
    text->SetSize(width, kHeight);
    text->SetFontPointSize(8);
    text->SetLogicalOrigin(0, -2);
    page.AddObject(text.get());
  }

  // Advances the clock, then updates and draws as the output device does.
  std::string frame(uint32_t milliseconds) {
    clock.now += milliseconds;
    page.Update(clock.now);
    page.Draw();
    return frameText(*page.GetScreenBitmap());
  }

  ManualClock clock;
  CLCDManager page;
  std::unique_ptr<StreamingProbe> text = std::make_unique<StreamingProbe>();
};

inline char at(const std::string& frame, int x, int y) {
  return frame[static_cast<size_t>(y * (kLcdWidth + 1) + x)];
}

inline int litIn(const std::string& frame, int left, int right, int top, int bottom) {
  int lit = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) lit += at(frame, x, y) == '#' ? 1 : 0;
  }
  return lit;
}

// Success when `after` shows the columns of `before` moved `dx` to the left
// in the rows of the text, over the columns both show, and nothing lit
// outside those rows. The compared part must hold lit pixels.
inline ::testing::AssertionResult movedLeftBy(const std::string& before, const std::string& after,
                                              int dx, int width = kLcdWidth) {
  int lit = 0;
  for (int y = kTop; y < kTop + kHeight; ++y) {
    for (int x = 0; x + dx < width; ++x) {
      if (at(after, x, y) != at(before, x + dx, y)) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") differs from (" << x + dx << "," << y << ")\n"
               << frameTextDiff(before, after);
      }
      lit += at(after, x, y) == '#' ? 1 : 0;
    }
  }
  if (lit == 0) return ::testing::AssertionFailure() << "nothing lit in the compared columns";
  int outside = litIn(after, 0, kLcdWidth, 0, kTop) +
                litIn(after, 0, kLcdWidth, kTop + kHeight, kLcdHeight) +
                litIn(after, width, kLcdWidth, kTop, kTop + kHeight);
  if (outside != 0)
    return ::testing::AssertionFailure() << outside << " pixels lit outside the text";
  return ::testing::AssertionSuccess();
}

}  // namespace Murmurel::test
