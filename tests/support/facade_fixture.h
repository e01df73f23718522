// What the facade's tests share: the stand-in LCD manager behind the real
// client layer (registered, or missing), a fake clock, and a facade whose
// object list can be counted. The facade goes before the stand-in does.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lcdclient/LcdRecords.h"
#include "lcdui/CEzLcd.h"
#include "sim/lcdmanager/control.h"
#include "tests/support/frame_text.h"
#include "tests/support/lcd_manager_sandbox.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::test {

class FacadeProbe : public CEzLcd {
 public:
  using CEzLcd::CEzLcd;
  size_t objectCount() const { return objects.size(); }
};

constexpr const char16_t* kName = u"Murmurel";

template <bool registered>
class FacadeFixture : public ::testing::Test {
 protected:
  ~FacadeFixture() override { lcd.reset(); }

  Murmurel::sim::lcdManagerControl& manager() { return sandbox.control(); }

  // One pass of the applet's loop.
  void Pass(uint32_t milliseconds = 50, const configureCallbackRecord* record = nullptr) {
    clock.now += milliseconds;
    lcd->Refresh(record);
  }

  // The newest frame the manager accepted, as text.
  std::string LastFrame() {
    std::vector<Murmurel::sim::lcdFrameInfo> frames = manager().frames();
    if (frames.empty()) return {};
    LcdScreenBitmap bitmap;
    for (size_t i = 0; i < frames.back().pixels.size(); ++i)
      bitmap.pixels[i] = frames.back().pixels[i];
    return frameText(bitmap);
  }

  LcdManagerSandbox sandbox{registered};
  ManualClock clock;
  std::unique_ptr<FacadeProbe> lcd = std::make_unique<FacadeProbe>(kName, kLcdWidth, kLcdHeight);
};

using FacadeTest = FacadeFixture<true>;
using FacadeWithoutManagerTest = FacadeFixture<false>;

}  // namespace Murmurel::test
