// The raster's pixel primitives. Every drawing call of the Linux device
// context ends here after it has moved its coordinates by the viewport and
// cut them by the clip box, so these trust their arguments: spans and boxes
// lie inside the bitmap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/standin/raster_objects.h"

namespace Murmurel::platform::raster {

inline Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
inline bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Logical to device coordinates (MM_TEXT: a shift by the viewport origin).
Rect ToDevice(const DcObject& dc, const Rect& logical);
// What a primitive may touch: the selected bitmap, cut by the clip if any.
Rect ClipBox(const DcObject& dc);

// The colour-table entry nearest to `color` (first of equals), as GDI maps
// a colour onto a palette DIB.
uint8_t NearestIndex(const BitmapObject& bitmap, Color color);

void FillSpan(BitmapObject& bitmap, int32_t y, int32_t x0, int32_t x1, uint8_t index);
// Raster operation NOT on the destination: index bits flipped.
void InvertSpan(BitmapObject& bitmap, int32_t y, int32_t x0, int32_t x1);
void FillBox(BitmapObject& bitmap, const Rect& box, uint8_t index);
void InvertBox(BitmapObject& bitmap, const Rect& box);

// A one-bit glyph image (rows `pitch` bytes apart, leftmost pixel in the top
// bit) placed with its top-left corner at device (x, y), cut by `box`.
void BlitGlyph(BitmapObject& bitmap, const Rect& box, int32_t x, int32_t y, const uint8_t* bits,
               int32_t width, int32_t rows, int32_t pitch, uint8_t index);

// An icon stretched (nearest neighbour) onto the device rectangle `dest`,
// cut by `box`: AND mask then XOR image, or alpha blending.
void BlitIcon(BitmapObject& bitmap, const Rect& box, const Rect& dest, const IconObject& icon);

}  // namespace Murmurel::platform::raster
