// One LCD page: a collection of the objects shown together on the 160 x 43
// screen, the surface they are rendered into, the clock that advances them,
// and how long the page may stay on screen. The objects are not owned.
#pragma once

#include <cstdint>
#include <vector>

#include "lcdui/CLCDCollection.h"
#include "lcdui/CLCDGfx.h"

namespace Murmurel {

class CLCDManager : public CLCDCollection {
 public:
  CLCDManager() = default;
  ~CLCDManager() override;

  // Places the page at (0, 0), 160 x 43, and creates its surface; S_OK or
  // the surface's code.
  HRESULT Initialize() override;
  // Releases the surface; the objects are not touched.
  void Shutdown() override;

  // Renders every visible object onto a black surface; E_FAIL when the
  // surface was never created. Does not advance time. Only what changed
  // since the last draw is drawn again: the surface keeps the last frame,
  // and the part of the page covered by the objects that changed (where
  // they were and where they are) is cleared and drawn again by every
  // object that reaches into it, in list order, clipped to it. The pixels
  // are those of a whole new frame; when nothing changed, none is touched.
  virtual HRESULT Draw();
  // The next Draw draws the whole page.
  void Invalidate() { frameKept = FALSE; }
  // Advances the page's time and every object's; does not draw.
  virtual void Update(uint32_t timestamp);
  // buttonMask: one of 1, 2, 4, 8. The plain page ignores them.
  virtual void OnSoftButtonDown(uint32_t buttonMask);
  virtual void OnSoftButtonUp(uint32_t buttonMask);
  // TRUE when no expiration was ever set (start tick 0) or the time since
  // it ran past it; 0xFFFFFFFF never runs out.
  virtual BOOL HasExpired();

  // Starts the page's time now, at the system tick count.
  void SetExpiration(uint32_t milliseconds);
  // The surface's record, or null when the surface was never created.
  LcdScreenBitmap* GetScreenBitmap();

  static constexpr int kPageWidth = kLcdWidth;
  static constexpr int kPageHeight = kLcdHeight;

 protected:
  CLCDGfx gfx;
  // Each object as the last Draw saw it, by its place in the list.
  struct drawnObject {
    BOOL visible = FALSE;
    BOOL inverted = FALSE;
    int32_t backgroundMode = 0;
    uint32_t revision = 0;
    platform::Rect bounds;
    platform::Point logicalOrigin;
    LcdSize logicalSize;
    // Within a Draw: the object differs from its last draw.
    BOOL changed = FALSE;
  };
  std::vector<drawnObject> drawn;
  // Brings `drawn` up to date, preparing every visible object; TRUE when
  // some object's pixels changed, with where in changedArea.
  BOOL NoteChanges(platform::Rect& changedArea);
  // The surface holds the frame the objects in `drawn` made.
  BOOL frameKept = FALSE;
  uint32_t startTick = 0;
  uint32_t elapsed = 0;
  uint32_t expiration = 0;
};

}  // namespace Murmurel
