// A small surface for the drawing tests: a memory device context with an
// 8-bit top-down section whose colour table is the LCD's (entries above 128
// white), and helpers that read pixels back as lit or dark.
#pragma once

#include <algorithm>
#include <string>

#include "platform/drawing.h"

namespace Murmurel::test {

class Surface {
 public:
  Surface(int32_t width, int32_t height) : width_(width), height_(height) {
    dc_ = platform::DeviceContext::CreateMemory();
    platform::BitmapInfo256 info;
    info.header.width = width;
    info.header.height = -height;
    info.header.bitCount = 8;
    info.header.sizeImage = static_cast<uint32_t>(Stride() * height);
    info.header.clrUsed = 256;
    info.header.clrImportant = 256;
    for (int i = 0; i < 256; ++i) {
      uint8_t v = i > 128 ? 255 : 0;
      info.colors[i] = platform::RgbQuad{v, v, v, 0};
    }
    dib_ = platform::DibSection::Create(dc_, info);
    previous_ = dc_.SelectBitmap(dib_);
    dc_.SetTextColor(platform::MakeColor(255, 255, 255));
    dc_.SetBackgroundColor(platform::MakeColor(0, 0, 0));
  }
  ~Surface() {
    if (previous_) dc_.RestoreBitmap(previous_);
  }

  bool IsValid() const { return dc_.IsValid() && dib_.IsValid() && previous_ != nullptr; }
  platform::DeviceContext& Dc() { return dc_; }
  int32_t Stride() const { return (width_ + 3) & ~3; }

  uint8_t At(int32_t x, int32_t y) {
    dc_.Flush();
    return dib_.Bits()[y * Stride() + x];
  }
  bool Lit(int32_t x, int32_t y) { return At(x, y) > 128; }

  // The smallest rectangle holding every lit pixel; empty when none.
  platform::Rect LitBox() {
    platform::Rect box{width_, height_, 0, 0};
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        if (!Lit(x, y)) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
    return box.right == 0 ? platform::Rect{} : box;
  }

  int CountLit(const platform::Rect& area) {
    int count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) count += Lit(x, y) ? 1 : 0;
    return count;
  }
  int CountLit() { return CountLit(platform::Rect{0, 0, width_, height_}); }

  // Every pixel lit exactly inside `area` (half-open) and dark outside.
  bool LitExactly(const platform::Rect& area) {
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        if (Lit(x, y) != inside) return false;
      }
    }
    return true;
  }

  // Rows of '#' and '.', for failure messages.
  std::string Dump() {
    std::string out;
    for (int32_t y = 0; y < height_; ++y) {
      for (int32_t x = 0; x < width_; ++x) out += Lit(x, y) ? '#' : '.';
      out += '\n';
    }
    return out;
  }

  void Clear() {
    dc_.RemoveClip();
    platform::Point was = dc_.SetViewportOrigin(platform::Point{});
    dc_.FillRectBlack(platform::Rect{0, 0, width_, height_});
    dc_.SetViewportOrigin(was);
  }

 private:
  int32_t width_;
  int32_t height_;
  platform::DeviceContext dc_;
  platform::DibSection dib_;
  platform::SelectionToken previous_ = nullptr;
};

inline std::string toString(const platform::Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

}  // namespace Murmurel::test
