#include "lcdui/CLCDManager.h"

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
  result = gfx.Initialize(GetWidth(), GetHeight());
  if (FAILED(result)) {
    Shutdown();
    return result;
  }
  return S_OK;
}

void CLCDManager::Shutdown() { gfx.Shutdown(); }

HRESULT CLCDManager::Draw() {
  if (gfx.GetHDC() == nullptr || gfx.GetHBITMAP() == nullptr) return E_FAIL;
  gfx.BeginDraw();
  gfx.ClearScreen();
  OnDraw(gfx);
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
