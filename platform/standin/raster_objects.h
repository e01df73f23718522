// The objects behind the Linux raster's handles: a bitmap, a font, an icon
// and a device context. Bitmaps and fonts are counted: the wrapper holds one
// reference and every device context that has it selected holds another, so
// destroying a selected object never leaves the context pointing at freed
// memory. Stock objects are never freed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/drawing.h"

namespace Murmurel::platform::raster {

class FaceSize;

struct Counted {
  int refs = 1;
  bool stock = false;
};

template <typename T>
T* Retain(T* object) {
  if (object && !object->stock) ++object->refs;
  return object;
}

template <typename T>
void Release(T* object) {
  if (object && !object->stock && --object->refs == 0) delete object;
}

// A number no other bitmap of the process has had, so that what was worked
// out for one bitmap is never taken for another at the same address.
inline uint64_t NextBitmapSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An 8-bit bitmap with its colour table. Rows are `stride` bytes apart;
// a bottom-up bitmap keeps its top row last in memory, as DIBs do. The
// table is filled when the bitmap is made and never changes afterwards, so
// the nearest entry for a colour, once searched, is remembered.
struct BitmapObject : Counted {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t stride = 0;
  bool topDown = true;
  RgbQuad colors[256] = {};
  std::vector<uint8_t> pixels;
  const uint64_t serial = NextBitmapSerial();

  // Remembered lookups, direct-mapped by colour: a slot holds the colour
  // with kRemembered set, and its entry.
  static constexpr uint32_t kRemembered = 0x80000000u;
  static constexpr std::size_t kRememberedSlots = 64;
  mutable uint32_t rememberedColor[kRememberedSlots] = {};
  mutable uint8_t rememberedIndex[kRememberedSlots] = {};

  uint8_t* Row(int32_t y) {
    int32_t row = topDown ? y : height - 1 - y;
    return pixels.data() + static_cast<size_t>(row) * stride;
  }
};

struct FontObject : Counted {
  LogFont description;
  // Found at the first use and kept; owned by the face cache.
  FaceSize* face = nullptr;
};

// A decoded icon: colours as 0xAARRGGBB, and the AND mask (1 keeps the
// destination). With `hasAlpha` the alpha channel replaces the mask.
// `mapped` holds each pixel's colour as an entry of the table of the bitmap
// numbered `mappedFor`, worked out at the first draw there: an icon is
// drawn onto the same bitmap pass after pass.
struct IconObject {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;
  std::vector<uint32_t> color;
  std::vector<uint8_t> mask;
  mutable uint64_t mappedFor = 0;
  mutable std::vector<uint8_t> mapped;
};

struct DcObject {
  BitmapObject* bitmap = nullptr;
  FontObject* font = nullptr;
  bool hasClip = false;
  Rect clip;
  Point viewport;
  Color textColor = 0x000000;
  Color backgroundColor = 0xFFFFFF;
  int backgroundMode = kOpaque;
  int mapMode = kMapModeText;
};

// The objects a fresh device context holds: a 1 x 1 black-and-white bitmap
// and the default GUI font.
BitmapObject* StockBitmap();
FontObject* StockFont();

}  // namespace Murmurel::platform::raster
