#include "lcdui/CLCDManager.h"

#include "lcdui/page_rect.h"
#include "platform/clock.h"

namespace Murmurel {

CLCDManager::~CLCDManager() { gfx.Shutdown(); }

HRESULT CLCDManager::Initialize() {
  HRESULT result = CLCDCollection::Initialize();
  if (FAILED(result)) {
    Shutdown();
    return result;
  }
  SetOrigin(0, 0);
  SetSize(kPageWidth, kPageHeight);
  frameKept = FALSE;
  result = gfx.Initialize(GetWidth(), GetHeight());
  if (FAILED(result)) {
    Shutdown();
    return result;
  }
  return S_OK;
}

void CLCDManager::Shutdown() {
  gfx.Shutdown();
  frameKept = FALSE;
}

namespace {

bool SameSize(const LcdSize& a, const LcdSize& b) {
  return a.width == b.width && a.height == b.height;
}

}  // namespace

BOOL CLCDManager::NoteChanges(platform::Rect& changedArea) {
  // Objects added since (or taken away behind the list's back): all anew.
  if (drawn.size() != objects.size()) {
    drawn.assign(objects.size(), drawnObject{});
    frameKept = FALSE;
  }
  BOOL anyChanged = FALSE;
  changedArea = platform::Rect{};
  size_t index = 0;
  for (CLCDBase* object : objects) {
    drawnObject now;
    now.visible = object->IsVisible();
    // Every visible object is prepared exactly once per draw, painted or
    // not, so what moves with time moves as it would in a whole frame.
    now.changed = now.visible && object->PrepareDraw();
    now.inverted = object->IsInverted();
    now.backgroundMode = object->GetBackgroundMode();
    now.revision = object->ContentRevision();
    now.bounds = object->PaintBounds();
    now.logicalOrigin = object->GetLogicalOrigin();
    now.logicalSize = object->GetLogicalSize();
    drawnObject& before = drawn[index++];
    if (now.visible != before.visible || now.inverted != before.inverted ||
        now.backgroundMode != before.backgroundMode || now.revision != before.revision ||
        !pageRect::Same(now.bounds, before.bounds) ||
        now.logicalOrigin.x != before.logicalOrigin.x ||
        now.logicalOrigin.y != before.logicalOrigin.y ||
        !SameSize(now.logicalSize, before.logicalSize)) {
      now.changed = TRUE;
    }
    // An object hidden before and now leaves the pixels alone.
    if (now.changed && (before.visible || now.visible)) {
      if (before.visible) changedArea = pageRect::Unite(changedArea, before.bounds);
      if (now.visible) changedArea = pageRect::Unite(changedArea, now.bounds);
      anyChanged = TRUE;
    } else {
      now.changed = FALSE;
    }
    before = now;
  }
  return anyChanged;
}

HRESULT CLCDManager::Draw() {
  if (gfx.GetHDC() == nullptr || gfx.GetHBITMAP() == nullptr) return E_FAIL;
  platform::Rect changedArea;
  const BOOL anyChanged = NoteChanges(changedArea);
  const platform::Rect page{0, 0, GetWidth(), GetHeight()};
  if (!frameKept) {
    gfx.BeginDraw();
    gfx.ClearScreen();
    gfx.SetDrawBounds(page);
    PaintChildren(gfx);
    gfx.EndDraw();
    frameKept = TRUE;
    return S_OK;
  }
  // The last frame is this one.
  if (!anyChanged) return S_OK;
  const platform::Rect area = pageRect::Intersect(changedArea, page);
  gfx.BeginDraw();
  if (!pageRect::IsEmpty(area)) gfx.GetHDC()->FillRectBlack(area);
  gfx.SetDrawBounds(area);
  size_t index = 0;
  for (CLCDBase* object : objects) {
    const drawnObject& state = drawn[index++];
    if (!state.visible) continue;
    // A changed object is drawn even when nothing of it shows (a text
    // measures itself while it draws).
    if (state.changed || !pageRect::IsEmpty(pageRect::Intersect(state.bounds, area))) {
      PaintChild(gfx, *object);
    }
  }
  gfx.SetDrawBounds(page);
  gfx.EndDraw();
  return S_OK;
}

void CLCDManager::Update(uint32_t timestamp) {
  // Unsigned, so the wrap of the tick count after 49.7 days is harmless.
  elapsed = timestamp - startTick;
  OnUpdate(timestamp);
}

void CLCDManager::OnSoftButtonDown(uint32_t) {}

void CLCDManager::OnSoftButtonUp(uint32_t) {}

BOOL CLCDManager::HasExpired() { return (startTick == 0 || elapsed > expiration) ? TRUE : FALSE; }

void CLCDManager::SetExpiration(uint32_t milliseconds) {
  startTick = platform::TickCount();
  elapsed = 0;
  expiration = milliseconds;
}

LcdScreenBitmap* CLCDManager::GetScreenBitmap() { return gfx.GetScreenBitmap(); }

}  // namespace Murmurel
