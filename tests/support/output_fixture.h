// What the output device's tests share: the stand-in LCD manager behind the
// real client layer, pages that light their own mark and record the button
// events they get, an output whose handles can be read, and a fixed clock
// for page expiry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lcdui/CLCDBase.h"
#include "lcdui/CLCDGfx.h"
#include "lcdui/CLCDManager.h"
#include "lcdui/CLCDOutput.h"
#include "platform/clock.h"
#include "sim/lcdmanager/control.h"
#include "tests/support/lcd_manager_sandbox.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::test {

// Lights its whole rectangle, so a sent frame tells which page it came from.
class OutputTestMark : public CLCDBase {
 public:
  void OnDraw(CLCDGfx& surface) override {
    surface.GetHDC()->InvertRect(platform::Rect{0, 0, GetWidth(), GetHeight()});
  }
};

// Page number n lights columns 10n to 10n + 7 of rows 0 to 3.
class OutputTestPage : public CLCDManager {
 public:
  explicit OutputTestPage(int number) : number_(number) {
    mark_.SetOrigin(10 * number, 0);
    mark_.SetSize(8, 4);
    AddObject(&mark_);
  }
  int number() const { return number_; }

  void OnSoftButtonDown(uint32_t buttonMask) override {
    events.push_back("down " + std::to_string(buttonMask));
  }
  void OnSoftButtonUp(uint32_t buttonMask) override {
    events.push_back("up " + std::to_string(buttonMask));
  }

  std::vector<std::string> events;

 private:
  int number_;
  OutputTestMark mark_;
};

// The number of the page whose mark a frame shows; -1 for a dark frame,
// -2 for anything else, -3 for no frame.
inline int shownPage(const Murmurel::sim::lcdFrameInfo& frame) {
  if (frame.pixels.size() != static_cast<size_t>(kLcdWidth * kLcdHeight)) return -3;
  int lit = -1;
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      if (frame.pixels[static_cast<size_t>(y * kLcdWidth + x)] <= kLcdLitThreshold) continue;
      int number = x / 10;
      if (y >= 4 || x % 10 >= 8 || (lit >= 0 && lit != number)) return -2;
      lit = number;
    }
  }
  return lit;
}

class InspectableOutput : public CLCDOutput {
 public:
  int32_t connectionHandle() const { return connection; }
  int32_t deviceHandle() const { return device; }
  uint32_t buttonWord() const { return buttonState; }
  BOOL locked() const { return pageLocked; }
};

// The stand-in registered and reset, the clock fixed, one page (number 0)
// added and locked with no end (unless a derived fixture says otherwise),
// the output initialised without a record.
// The output is shut down before the stand-in is let go.
class OutputTest : public ::testing::Test {
 protected:
  ~OutputTest() override { output.Shutdown(); }

  void SetUp() override {
    ASSERT_TRUE(manager().isLoaded());
    if (withDefaultPage) {
      page.SetExpiration(0xFFFFFFFFu);
      output.AddPage(&page);
    }
    ASSERT_EQ(output.Initialize(), S_OK);
    if (withDefaultPage) output.LockPage(&page);
  }

  Murmurel::sim::lcdManagerControl& manager() { return sandbox.control(); }

  // One pass of the facade's loop.
  void Pass() {
    output.Update(clock.now);
    output.Draw();
  }

  // The newest frame the manager accepted; fails the test when there is none.
  Murmurel::sim::lcdFrameInfo LastFrame() {
    std::vector<Murmurel::sim::lcdFrameInfo> frames = manager().frames();
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? Murmurel::sim::lcdFrameInfo{} : frames.back();
  }

  // The operations the manager saw from call number `from` on.
  std::vector<uint32_t> OperationsSince(size_t from) {
    std::vector<uint32_t> all = manager().operations();
    return std::vector<uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }

  // A derived fixture clears this in its constructor to lay out its own pages.
  bool withDefaultPage = true;
  LcdManagerSandbox sandbox;
  // Not 0: a page started at tick 0 counts as never started.
  ManualClock clock{1000};
  OutputTestPage page{0};
  InspectableOutput output;
};

}  // namespace Murmurel::test
