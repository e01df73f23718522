#include "lcdui/CLCDCollection.h"

#include "lcdui/CLCDGfx.h"
#include "lcdui/page_rect.h"

namespace Murmurel {

CLCDCollection::~CLCDCollection() = default;

BOOL CLCDCollection::AddObject(CLCDBase* object) {
  objects.push_back(object);
  return TRUE;
}

void CLCDCollection::SetVisible(BOOL flag) {
  for (CLCDBase* child : objects) child->SetVisible(flag);
  visible = flag;
}

void CLCDCollection::RestartAnimation() {
  for (CLCDBase* child : objects) child->RestartAnimation();
}

void CLCDCollection::PaintChild(CLCDGfx& surface, CLCDBase& child) {
  platform::DeviceContext* dc = surface.GetHDC();
  if (dc == nullptr) return;
  // Origin and clip are set, not added: a child's place is always in page
  // pixels, whatever the depth it is drawn at.
  const platform::Point at = child.GetOrigin();
  const platform::Rect own{at.x, at.y, at.x + child.GetWidth(), at.y + child.GetHeight()};
  const platform::Rect& bounds = surface.DrawBounds();
  // Drawn whole, the clip is the child's rectangle as given; cut to a part
  // of the page, the rectangle in order and then cut (empty clips nothing).
  const bool whole = bounds.left <= 0 && bounds.top <= 0 && bounds.right >= kLcdWidth &&
                     bounds.bottom >= kLcdHeight;
  dc->SetClipRect(whole ? own : pageRect::Intersect(pageRect::Ordered(own), bounds));
  const platform::Point previous = dc->SetViewportOrigin(at);
  const platform::Point content = child.GetLogicalOrigin();
  dc->OffsetViewportOrigin(content.x, content.y);
  child.DrawPrepared(surface);
  dc->RemoveClip();
  dc->SetViewportOrigin(previous);
}

void CLCDCollection::PaintChildren(CLCDGfx& surface) {
  if (surface.GetHDC() == nullptr) return;
  for (CLCDBase* child : objects) {
    if (child->IsVisible()) PaintChild(surface, *child);
  }
}

void CLCDCollection::OnDraw(CLCDGfx& surface) {
  if (surface.GetHDC() == nullptr) return;
  for (CLCDBase* child : objects) {
    if (!child->IsVisible()) continue;
    child->PrepareDraw();
    PaintChild(surface, *child);
  }
}

platform::Rect CLCDCollection::PaintBounds() {
  platform::Rect bounds = CLCDBase::PaintBounds();
  for (CLCDBase* child : objects) bounds = pageRect::Unite(bounds, child->PaintBounds());
  return bounds;
}

void CLCDCollection::OnUpdate(uint32_t timestamp) {
  for (CLCDBase* child : objects) child->OnUpdate(timestamp);
}

}  // namespace Murmurel
