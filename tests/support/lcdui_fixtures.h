// Small pieces shared by the LCD kit's tests: a surface to draw on, probe
// objects that paint known rectangles, and checks on whole frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lcdclient/LcdRecords.h"
#include "lcdui/CLCDBase.h"
#include "lcdui/CLCDGfx.h"
#include "platform/drawing.h"

namespace Murmurel::test {

inline bool isLit(const LcdScreenBitmap& frame, int x, int y) {
  return frame.pixels[y * kLcdWidth + x] > kLcdLitThreshold;
}

// Lit pixels inside `area` (page pixels, half-open), the whole frame by default.
inline int countLit(const LcdScreenBitmap& frame,
                    platform::Rect area = platform::Rect{0, 0, kLcdWidth, kLcdHeight}) {
  int lit = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) lit += isLit(frame, x, y) ? 1 : 0;
  }
  return lit;
}

// Success when exactly the pixels of `area` are lit, none outside it.
inline ::testing::AssertionResult litExactly(const LcdScreenBitmap& frame, platform::Rect area) {
  int wrong = 0;
  std::string where;
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
      if (isLit(frame, x, y) == inside) continue;
      if (++wrong <= 5) {
        where +=
            " (" + std::to_string(x) + "," + std::to_string(y) + ")" + (inside ? " dark" : " lit");
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels wrong, first:" << where;
}

// The bounding box of the lit pixels; empty (all zero) when none is lit.
inline platform::Rect litBounds(const LcdScreenBitmap& frame) {
  platform::Rect box{kLcdWidth, kLcdHeight, 0, 0};
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      if (!isLit(frame, x, y)) continue;
      if (x < box.left) box.left = x;
      if (y < box.top) box.top = y;
      if (x + 1 > box.right) box.right = x + 1;
      if (y + 1 > box.bottom) box.bottom = y + 1;
    }
  }
  if (box.right == 0) return platform::Rect{};
  return box;
}

// An object that inverts one rectangle of its own coordinates, and counts
// what reaches it.
class PaintObject : public CLCDBase {
 public:
  explicit PaintObject(platform::Rect paint = platform::Rect{-1000, -1000, 1000, 1000})
      : area(paint) {}
  void OnDraw(CLCDGfx& surface) override {
    ++draws;
    surface.GetHDC()->InvertRect(area);
  }
  void OnUpdate(uint32_t timestamp) override {
    ++updates;
    lastTimestamp = timestamp;
  }
  void RestartAnimation() override { ++restarts; }

  platform::Rect area;
  int draws = 0;
  int updates = 0;
  int restarts = 0;
  uint32_t lastTimestamp = 0;
};

// An object that paints its whole reach black.
class BlackObject : public CLCDBase {
 public:
  void OnDraw(CLCDGfx& surface) override {
    surface.GetHDC()->FillRectBlack(platform::Rect{-1000, -1000, 1000, 1000});
  }
};

// A 160 x 43 surface opened for one frame: begin() clears it (or lights it
// all), end() closes it and returns the record.
class Canvas {
 public:
  Canvas() { initialized = gfx.Initialize(kLcdWidth, kLcdHeight); }
  platform::DeviceContext& begin(bool allLit = false) {
    gfx.BeginDraw();
    gfx.ClearScreen();
    if (allLit) gfx.GetHDC()->InvertRect(platform::Rect{0, 0, kLcdWidth, kLcdHeight});
    return *gfx.GetHDC();
  }
  const LcdScreenBitmap& end() {
    gfx.EndDraw();
    return *gfx.GetScreenBitmap();
  }

  CLCDGfx gfx;
  HRESULT initialized = E_FAIL;
};

}  // namespace Murmurel::test
