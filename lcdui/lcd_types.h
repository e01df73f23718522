// Small value types shared by the LCD kit's classes.
#pragma once

#include <cstdint>

#include "lcdui/hresult.h"
#include "platform/drawing.h"

namespace Murmurel {

// A 32-bit boolean, as the kit's fields and results hold them.
using BOOL = int32_t;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Width and height in pixels; negative values are stored as given.
struct LcdSize {
  int32_t width = 0;
  int32_t height = 0;
};

inline bool operator==(const LcdSize& a, const LcdSize& b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const LcdSize& a, const LcdSize& b) { return !(a == b); }

}  // namespace Murmurel
