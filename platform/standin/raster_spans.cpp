#include "platform/standin/raster_spans.h"

#include <algorithm>
#include <cstring>

namespace Murmurel::platform::raster {

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

Rect ToDevice(const DcObject& dc, const Rect& logical) {
  // Saturating, so a far-off logical rectangle cannot wrap into view.
  auto shift = [](int32_t v, int32_t by) {
    int64_t s = static_cast<int64_t>(v) + by;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
  };
  return Rect{shift(logical.left, dc.viewport.x), shift(logical.top, dc.viewport.y),
              shift(logical.right, dc.viewport.x), shift(logical.bottom, dc.viewport.y)};
}

Rect ClipBox(const DcObject& dc) {
  Rect box{0, 0, dc.bitmap->width, dc.bitmap->height};
  return dc.hasClip ? Intersect(box, dc.clip) : box;
}

uint8_t NearestIndex(const BitmapObject& bitmap, Color color) {
  int r = static_cast<int>(color & 0xFF);
  int g = static_cast<int>((color >> 8) & 0xFF);
  int b = static_cast<int>((color >> 16) & 0xFF);
  int best = 0;
  int bestDistance = INT32_MAX;
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& c = bitmap.colors[i];
    int dr = c.red - r, dg = c.green - g, db = c.blue - b;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

void FillSpan(BitmapObject& bitmap, int32_t y, int32_t x0, int32_t x1, uint8_t index) {
  std::memset(bitmap.Row(y) + x0, index, static_cast<size_t>(x1 - x0));
}

void InvertSpan(BitmapObject& bitmap, int32_t y, int32_t x0, int32_t x1) {
  uint8_t* row = bitmap.Row(y);
  for (int32_t x = x0; x < x1; ++x) row[x] = static_cast<uint8_t>(~row[x]);
}

void FillBox(BitmapObject& bitmap, const Rect& box, uint8_t index) {
  for (int32_t y = box.top; y < box.bottom; ++y) FillSpan(bitmap, y, box.left, box.right, index);
}

void InvertBox(BitmapObject& bitmap, const Rect& box) {
  for (int32_t y = box.top; y < box.bottom; ++y) InvertSpan(bitmap, y, box.left, box.right);
}

void BlitGlyph(BitmapObject& bitmap, const Rect& box, int32_t x, int32_t y, const uint8_t* bits,
               int32_t width, int32_t rows, int32_t pitch, uint8_t index) {
  Rect area = Intersect(box, Rect{x, y, x + width, y + rows});
  if (IsEmpty(area)) return;
  for (int32_t dy = area.top; dy < area.bottom; ++dy) {
    const uint8_t* src = bits + static_cast<size_t>(dy - y) * static_cast<size_t>(pitch);
    uint8_t* row = bitmap.Row(dy);
    // Runs of set bits become spans.
    int32_t run = -1;
    for (int32_t dx = area.left; dx < area.right; ++dx) {
      int32_t sx = dx - x;
      bool on = (src[sx >> 3] & (0x80u >> (sx & 7))) != 0;
      if (on && run < 0) run = dx;
      if (!on && run >= 0) {
        std::memset(row + run, index, static_cast<size_t>(dx - run));
        run = -1;
      }
    }
    if (run >= 0) std::memset(row + run, index, static_cast<size_t>(area.right - run));
  }
}

namespace {

Color ToColorRef(uint32_t argb) {
  return MakeColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                   static_cast<uint8_t>(argb));
}

uint8_t Blend(uint32_t src, uint8_t dst, uint32_t alpha) {
  return static_cast<uint8_t>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

}  // namespace

void BlitIcon(BitmapObject& bitmap, const Rect& box, const Rect& dest, const IconObject& icon) {
  Rect area = Intersect(box, dest);
  if (IsEmpty(area) || icon.width <= 0 || icon.height <= 0) return;
  int64_t destW = static_cast<int64_t>(dest.right) - dest.left;
  int64_t destH = static_cast<int64_t>(dest.bottom) - dest.top;
  // The mask is a monochrome image: a clear bit ANDs with black, a set bit
  // with white, each mapped onto the colour table.
  uint8_t andClear = NearestIndex(bitmap, 0x000000);
  uint8_t andSet = NearestIndex(bitmap, 0xFFFFFF);
  // Icons hold few colours; remember the last mapping instead of searching.
  // No mapped colour is 0 (alpha is set on each), so the first one searches.
  uint32_t lastColor = 0;
  uint8_t lastIndex = 0;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    auto sy = static_cast<size_t>((y - dest.top) * static_cast<int64_t>(icon.height) / destH);
    uint8_t* row = bitmap.Row(y);
    for (int32_t x = area.left; x < area.right; ++x) {
      auto sx = static_cast<size_t>((x - dest.left) * static_cast<int64_t>(icon.width) / destW);
      size_t at = sy * static_cast<size_t>(icon.width) + sx;
      uint32_t argb = icon.color[at];
      if (icon.hasAlpha) {
        uint32_t alpha = argb >> 24;
        if (alpha == 0) continue;
        if (alpha != 255) {
          const RgbQuad& under = bitmap.colors[row[x]];
          argb = (static_cast<uint32_t>(Blend((argb >> 16) & 0xFF, under.red, alpha)) << 16) |
                 (static_cast<uint32_t>(Blend((argb >> 8) & 0xFF, under.green, alpha)) << 8) |
                 Blend(argb & 0xFF, under.blue, alpha);
        }
      }
      argb |= 0xFF000000u;
      if (argb != lastColor) {
        lastColor = argb;
        lastIndex = NearestIndex(bitmap, ToColorRef(argb));
      }
      if (icon.hasAlpha) {
        row[x] = lastIndex;
      } else {
        uint8_t kept = static_cast<uint8_t>(row[x] & (icon.mask[at] ? andSet : andClear));
        row[x] = static_cast<uint8_t>(kept ^ lastIndex);
      }
    }
  }
}

}  // namespace Murmurel::platform::raster
