/*
 * Draws the icon at (0, 0) because the collection has already moved the drawing origin to the
 * object, and reports a content change only when the icon or its size differs.
 */
#include "lcdui/CLCDIcon.h"

#include "lcdui/CLCDGfx.h"

namespace Murmurel {

CLCDIcon::~CLCDIcon() = default;

void CLCDIcon::SetIcon(const platform::Icon* icon, int width, int height) {
  // Must run before the fields are overwritten; icons compare by pointer.
  if (icon != hIcon || width != iconWidth || height != iconHeight) ContentChanged();
  hIcon = icon;
  iconWidth = width;
  iconHeight = height;
}

BOOL CLCDIcon::PrepareDraw() { return FALSE; }

void CLCDIcon::OnDraw(CLCDGfx& surface) {
  platform::DeviceContext* dc = surface.GetHDC();
  if (dc == nullptr) return;
  const int previousMode = dc->SetBackgroundMode(platform::kTransparent);
  if (hIcon != nullptr) dc->DrawIcon(*hIcon, 0, 0, iconWidth, iconHeight);
  dc->SetBackgroundMode(previousMode);
}

}  // namespace Murmurel
