#include "lcdui/CLCDCollection.h"

#include "lcdui/CLCDGfx.h"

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

void CLCDCollection::OnDraw(CLCDGfx& surface) {
  platform::DeviceContext* dc = surface.GetHDC();
  if (dc == nullptr) return;
  for (CLCDBase* child : objects) {
    if (!child->IsVisible()) continue;
    // Origin and clip are set, not added: a child's place is always in page
    // pixels, whatever the depth it is drawn at.
    const platform::Point at = child->GetOrigin();
    dc->SetClipRect(
        platform::Rect{at.x, at.y, at.x + child->GetWidth(), at.y + child->GetHeight()});
    const platform::Point previous = dc->SetViewportOrigin(at);
    const platform::Point content = child->GetLogicalOrigin();
    dc->OffsetViewportOrigin(content.x, content.y);
    child->OnDraw(surface);
    dc->RemoveClip();
    dc->SetViewportOrigin(previous);
  }
}

void CLCDCollection::OnUpdate(uint32_t timestamp) {
  for (CLCDBase* child : objects) child->OnUpdate(timestamp);
}

}  // namespace Murmurel
