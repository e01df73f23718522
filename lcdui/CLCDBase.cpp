/*
 * Holds the place, size, flags and kind tag of a page object and gives the default answer to each
 * hook a subclass may replace. The setters only store, and the defaults for time, animation and
 * shutdown do nothing, so a plain object needs little more than OnDraw.
 */
#include "lcdui/CLCDBase.h"

#include "lcdui/page_rect.h"

namespace Murmurel {

CLCDBase::~CLCDBase() = default;

HRESULT CLCDBase::Initialize() { return S_OK; }

void CLCDBase::Shutdown() {}

void CLCDBase::SetOrigin(int32_t x, int32_t y) { SetOrigin(platform::Point{x, y}); }

void CLCDBase::SetOrigin(platform::Point point) { origin = point; }

// The reference is to the stored point itself: writing through it moves the object without passing
// an overridden SetOrigin.
platform::Point& CLCDBase::GetOrigin() { return origin; }

void CLCDBase::SetSize(int32_t width, int32_t height) { SetSize(LcdSize{width, height}); }

// Overwrites any logical size set earlier, so a different one must be set after this call.
void CLCDBase::SetSize(const LcdSize& newSize) {
  size = newSize;
  SetLogicalSize(size);
}

LcdSize& CLCDBase::GetSize() { return size; }

int CLCDBase::GetWidth() { return GetSize().width; }

int CLCDBase::GetHeight() { return GetSize().height; }

void CLCDBase::SetVisible(BOOL flag) { visible = flag; }

BOOL CLCDBase::IsVisible() { return visible; }

void CLCDBase::SetInverted(BOOL flag) { inverted = flag; }

void CLCDBase::RestartAnimation() {}

void CLCDBase::SetLogicalOrigin(int32_t x, int32_t y) { logicalOrigin = platform::Point{x, y}; }

void CLCDBase::SetLogicalOrigin(const platform::Point& point) { logicalOrigin = point; }

platform::Point& CLCDBase::GetLogicalOrigin() { return logicalOrigin; }

void CLCDBase::SetLogicalSize(int32_t width, int32_t height) {
  logicalSize = LcdSize{width, height};
}

void CLCDBase::SetLogicalSize(const LcdSize& newSize) { logicalSize = newSize; }

LcdSize& CLCDBase::GetLogicalSize() { return logicalSize; }

void CLCDBase::SetBackgroundMode(int mode) { backgroundMode = mode; }

int CLCDBase::GetBackgroundMode() { return backgroundMode; }

int CLCDBase::GetObjectType() { return objectType; }

void CLCDBase::SetObjectType(int kind) { objectType = kind; }

void CLCDBase::OnUpdate(uint32_t) {}

BOOL CLCDBase::PrepareDraw() { return TRUE; }

void CLCDBase::DrawPrepared(CLCDGfx& surface) { OnDraw(surface); }

// Reads through the virtual getters, so overrides count. Origin (10, 5) with size 20 by 8 gives
// the edges 10, 5, 30, 13; a width of -20 would give 10 and -10, which Ordered swaps.
platform::Rect CLCDBase::PaintBounds() {
  const platform::Point at = GetOrigin();
  return pageRect::Ordered(platform::Rect{at.x, at.y, at.x + GetWidth(), at.y + GetHeight()});
}

}  // namespace Murmurel
