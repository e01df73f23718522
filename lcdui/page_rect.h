// Rectangle arithmetic of the page's drawing: half-open rectangles in page
// pixels, as the clip region takes them.
#pragma once

#include <algorithm>

#include "platform/drawing.h"

namespace Murmurel::pageRect {

// Left above right and top above bottom, as the clip region orders them.
inline platform::Rect Ordered(const platform::Rect& r) {
  return platform::Rect{std::min(r.left, r.right), std::min(r.top, r.bottom),
                        std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

inline bool IsEmpty(const platform::Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Empty when they do not meet (then {0, 0, 0, 0}).
inline platform::Rect Intersect(const platform::Rect& a, const platform::Rect& b) {
  const platform::Rect r{std::max(a.left, b.left), std::max(a.top, b.top),
                         std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return IsEmpty(r) ? platform::Rect{} : r;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline platform::Rect Unite(const platform::Rect& a, const platform::Rect& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return platform::Rect{std::min(a.left, b.left), std::min(a.top, b.top),
                        std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline bool Same(const platform::Rect& a, const platform::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace Murmurel::pageRect
