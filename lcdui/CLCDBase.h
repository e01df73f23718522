// The base of every object on the LCD page: where it sits, how large it is,
// where its content starts, whether it shows, and the two operations every
// object answers, OnDraw and OnUpdate. Object handles are CLCDBase pointers.
#pragma once

#include <cstdint>

#include "lcdui/lcd_types.h"
#include "platform/drawing.h"

namespace Murmurel {

class CLCDGfx;

class CLCDBase {
 public:
  CLCDBase() = default;
  virtual ~CLCDBase();
  CLCDBase(const CLCDBase&) = delete;
  CLCDBase& operator=(const CLCDBase&) = delete;

  // The slot order below is the kit's; subclasses add theirs after these.
  virtual HRESULT Initialize();
  virtual void Shutdown();
  // Both forms end in the point form, so overriding that one is enough.
  virtual void SetOrigin(int32_t x, int32_t y);
  virtual void SetOrigin(platform::Point point);
  virtual platform::Point& GetOrigin();
  // Both forms end in the by-reference form, which sets the logical size too.
  virtual void SetSize(int32_t width, int32_t height);
  virtual void SetSize(const LcdSize& newSize);
  virtual LcdSize& GetSize();
  virtual int GetWidth();
  virtual int GetHeight();
  virtual void SetVisible(BOOL flag);
  virtual BOOL IsVisible();
  virtual void SetInverted(BOOL flag);
  // Objects with time-based content start it again from the beginning.
  virtual void RestartAnimation();
  // The by-value forms take the two coordinates, so that neither form of
  // a pair is ambiguous to call.
  virtual void SetLogicalOrigin(int32_t x, int32_t y);
  virtual void SetLogicalOrigin(const platform::Point& point);
  virtual platform::Point& GetLogicalOrigin();
  virtual void SetLogicalSize(int32_t width, int32_t height);
  virtual void SetLogicalSize(const LcdSize& newSize);
  virtual LcdSize& GetLogicalSize();
  // 1 transparent, 2 opaque (platform::kTransparent, platform::kOpaque).
  virtual void SetBackgroundMode(int mode);
  virtual int GetBackgroundMode();
  // The kind tags an object carries. The facade tags every object it makes
  // and picks the operation for a handle by its tag; a new kind of page
  // object gets its tag here.
  enum objectKind : int {
    kScrollingText = 0,
    kStaticText = 1,
    kIcon = 2,
    kKindNotSet = 4,
  };
  virtual int GetObjectType();
  virtual void SetObjectType(int kind);
  // Draws into the surface with (0, 0) at the object's own corner; the
  // drawing collection has placed and clipped it.
  virtual void OnDraw(CLCDGfx& surface) = 0;
  // timestamp: milliseconds of the system tick count.
  virtual void OnUpdate(uint32_t timestamp);

  // Drawing only what changed. A page calls PrepareDraw once per draw for
  // every visible object, before it paints anything: the object advances
  // what moves with time and answers whether its pixels would now differ
  // from its last draw for reasons the page cannot see (its rectangle,
  // visibility, inversion, background and ContentRevision the page
  // compares itself). The page then paints the objects it must with
  // DrawPrepared, which must not advance anything again. The base answers
  // TRUE and DrawPrepared is OnDraw: an object that does not follow this
  // is drawn every time, as before.
  virtual BOOL PrepareDraw();
  virtual void DrawPrepared(CLCDGfx& surface);
  // Where drawing the object may write, in page pixels: its rectangle put
  // in order, and for a collection its children's too (a child's clip is
  // its own rectangle, not cut by its parent's).
  virtual platform::Rect PaintBounds();
  BOOL IsInverted() const { return inverted; }
  // Counts the changes of what the object shows that its rectangle and
  // flags do not tell (text, font, format, margins, icon).
  uint32_t ContentRevision() const { return contentRevision; }

 protected:
  void ContentChanged() { ++contentRevision; }

  LcdSize size;
  platform::Point origin;
  BOOL visible = TRUE;
  BOOL inverted = FALSE;
  platform::Point logicalOrigin;
  LcdSize logicalSize;
  int32_t backgroundMode = platform::kTransparent;
  int32_t objectType = kKindNotSet;

 private:
  uint32_t contentRevision = 0;
};

}  // namespace Murmurel
