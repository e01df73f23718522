#include "platform/standin/raster_spans.h"

#include <algorithm>
#include <cstring>

namespace Murmurel::platform::raster {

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

namespace {

uint8_t SearchNearest(const BitmapObject& bitmap, Color color) {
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

}  // namespace

uint8_t NearestIndex(const BitmapObject& bitmap, Color color) {
  // Only the 24 colour bits take part, as in the search.
  const uint32_t key = (color & 0xFFFFFFu) | BitmapObject::kRemembered;
  const std::size_t slot = ((key * 2654435761u) >> 26) % BitmapObject::kRememberedSlots;
  if (bitmap.rememberedColor[slot] != key) {
    bitmap.rememberedIndex[slot] = SearchNearest(bitmap, color & 0xFFFFFFu);
    bitmap.rememberedColor[slot] = key;
  }
  return bitmap.rememberedIndex[slot];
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

namespace {

// A glyph byte spread to eight destination bytes: 0xFF where its bit is
// set, leftmost pixel (top bit) first in memory.
struct ByteMasks {
  uint64_t masks[256];
  ByteMasks() : masks() {
    for (int value = 0; value < 256; ++value) {
      uint8_t bytes[8];
      for (int bit = 0; bit < 8; ++bit) bytes[bit] = (value & (0x80 >> bit)) != 0 ? 0xFF : 0x00;
      std::memcpy(&masks[value], bytes, sizeof bytes);
    }
  }
};
const ByteMasks kByteMasks;

// The bits of glyph byte `byteAt` that fall in source columns [first, last).
uint32_t ColumnsOf(int32_t byteAt, int32_t first, int32_t last) {
  uint32_t keep = 0xFFu;
  const int32_t start = byteAt << 3;
  if (start < first) keep &= 0xFFu >> (first - start);
  if (start + 8 > last) keep &= (0xFFu << (start + 8 - last)) & 0xFFu;
  return keep;
}

}  // namespace

void BlitGlyph(BitmapObject& bitmap, const Rect& box, int32_t x, int32_t y, const uint8_t* bits,
               int32_t width, int32_t rows, int32_t pitch, uint8_t index) {
  Rect area = Intersect(box, Rect{x, y, x + width, y + rows});
  if (IsEmpty(area)) return;
  // Source columns [first, last) of the glyph, taken a byte (eight pixels)
  // at a time with the bits outside them masked off: eight destination
  // pixels take the index where the byte has a bit and keep their value
  // elsewhere. A byte whose eight pixels would reach outside the row goes
  // bit by bit.
  const int32_t first = area.left - x;
  const int32_t last = area.right - x;
  const int32_t firstByte = first >> 3;
  const int32_t lastByte = (last - 1) >> 3;
  const auto stride = static_cast<int64_t>(bitmap.stride);
  uint64_t fill = 0;
  std::memset(&fill, index, sizeof fill);
  for (int32_t byteAt = firstByte; byteAt <= lastByte; ++byteAt) {
    const uint32_t keep = ColumnsOf(byteAt, first, last);
    const int64_t at = static_cast<int64_t>(x) + (byteAt << 3);
    const bool whole = at >= 0 && at + 8 <= stride;
    const uint8_t* src =
        bits + static_cast<size_t>(area.top - y) * static_cast<size_t>(pitch) + byteAt;
    // Rows by offset from the top row's, a bottom-up bitmap going back.
    uint8_t* const top = bitmap.Row(area.top);
    const int64_t step = bitmap.topDown ? stride : -stride;
    int64_t rowAt = 0;
    for (int32_t dy = area.top; dy < area.bottom; ++dy, src += pitch, rowAt += step) {
      const uint32_t byte = *src & keep;
      if (byte == 0) continue;
      uint8_t* row = top + rowAt;
      if (whole) {
        const uint64_t mask = kByteMasks.masks[byte];
        uint64_t pixels = 0;
        std::memcpy(&pixels, row + at, sizeof pixels);
        pixels = (pixels & ~mask) | (fill & mask);
        std::memcpy(row + at, &pixels, sizeof pixels);
      } else {
        for (int bit = 0; bit < 8; ++bit) {
          if (byte & (0x80u >> bit)) row[at + bit] = index;
        }
      }
    }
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

namespace {

// Each pixel's colour as an entry of the bitmap's table (first half) and,
// for an icon drawn through its mask, the entry its mask bit ANDs with
// (second half): a clear bit ANDs with black, a set bit with white, the
// mask being a monochrome image mapped onto the colour table.
const uint8_t* MappedPixels(const BitmapObject& bitmap, const IconObject& icon) {
  const size_t count = icon.color.size();
  if (icon.mappedFor != bitmap.serial || icon.mapped.size() != 2 * count) {
    icon.mapped.resize(2 * count);
    const uint8_t andClear = NearestIndex(bitmap, 0x000000);
    const uint8_t andSet = NearestIndex(bitmap, 0xFFFFFF);
    for (size_t at = 0; at < count; ++at) {
      icon.mapped[at] = NearestIndex(bitmap, ToColorRef(icon.color[at] | 0xFF000000u));
      icon.mapped[count + at] = at < icon.mask.size() && icon.mask[at] ? andSet : andClear;
    }
    icon.mappedFor = bitmap.serial;
  }
  return icon.mapped.data();
}

// One pixel: AND mask then XOR image, or alpha over what lies beneath.
inline void PutIconPixel(BitmapObject& bitmap, const IconObject& icon, const uint8_t* mapped,
                         size_t at, uint8_t& pixel) {
  if (!icon.hasAlpha) {
    pixel = static_cast<uint8_t>((pixel & mapped[icon.color.size() + at]) ^ mapped[at]);
    return;
  }
  const uint32_t argb = icon.color[at];
  const uint32_t alpha = argb >> 24;
  if (alpha == 0) return;
  if (alpha == 255) {
    pixel = mapped[at];
    return;
  }
  const RgbQuad& under = bitmap.colors[pixel];
  const uint32_t blended =
      (static_cast<uint32_t>(Blend((argb >> 16) & 0xFF, under.red, alpha)) << 16) |
      (static_cast<uint32_t>(Blend((argb >> 8) & 0xFF, under.green, alpha)) << 8) |
      Blend(argb & 0xFF, under.blue, alpha);
  pixel = NearestIndex(bitmap, ToColorRef(blended));
}

// Nearest-neighbour source positions along one axis, stepped from device
// position `from` without a division per pixel: source = (d * size) / span
// for d = from - start, from + 1 - start, ...
class SourceStep {
 public:
  SourceStep(int64_t offset, int64_t size, int64_t span)
      : size_(size), span_(span), at_(offset * size / span), rest_(offset * size % span) {}
  size_t at() const { return static_cast<size_t>(at_); }
  void next() {
    rest_ += size_;
    while (rest_ >= span_) {
      rest_ -= span_;
      ++at_;
    }
  }

 private:
  int64_t size_, span_, at_, rest_;
};

}  // namespace

void BlitIcon(BitmapObject& bitmap, const Rect& box, const Rect& dest, const IconObject& icon) {
  Rect area = Intersect(box, dest);
  if (IsEmpty(area) || icon.width <= 0 || icon.height <= 0) return;
  const int64_t destW = static_cast<int64_t>(dest.right) - dest.left;
  const int64_t destH = static_cast<int64_t>(dest.bottom) - dest.top;
  const uint8_t* mapped = MappedPixels(bitmap, icon);
  const auto width = static_cast<size_t>(icon.width);
  if (destW == icon.width && destH == icon.height) {
    // At its own size: source and destination move together.
    const auto span = static_cast<size_t>(area.right - area.left);
    for (int32_t y = area.top; y < area.bottom; ++y) {
      uint8_t* row = bitmap.Row(y) + area.left;
      const size_t rowAt =
          static_cast<size_t>(y - dest.top) * width + static_cast<size_t>(area.left - dest.left);
      if (!icon.hasAlpha) {
        const uint8_t* image = mapped + rowAt;
        const uint8_t* andWith = mapped + icon.color.size() + rowAt;
        // Eight pixels at a time, the rest one by one.
        size_t i = 0;
        for (; i + 8 <= span; i += 8) {
          uint64_t pixels, keep, xorWith;
          std::memcpy(&pixels, row + i, 8);
          std::memcpy(&keep, andWith + i, 8);
          std::memcpy(&xorWith, image + i, 8);
          pixels = (pixels & keep) ^ xorWith;
          std::memcpy(row + i, &pixels, 8);
        }
        for (; i < span; ++i) {
          row[i] = static_cast<uint8_t>((row[i] & andWith[i]) ^ image[i]);
        }
        continue;
      }
      for (size_t i = 0; i < span; ++i) PutIconPixel(bitmap, icon, mapped, rowAt + i, row[i]);
    }
    return;
  }
  SourceStep sy(static_cast<int64_t>(area.top) - dest.top, icon.height, destH);
  for (int32_t y = area.top; y < area.bottom; ++y, sy.next()) {
    uint8_t* row = bitmap.Row(y);
    const size_t rowAt = sy.at() * width;
    SourceStep sx(static_cast<int64_t>(area.left) - dest.left, icon.width, destW);
    for (int32_t x = area.left; x < area.right; ++x, sx.next()) {
      PutIconPixel(bitmap, icon, mapped, rowAt + sx.at(), row[x]);
    }
  }
}

}  // namespace Murmurel::platform::raster
