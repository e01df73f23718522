// An LCD object that holds an ordered list of children and draws each
// visible one clipped to its rectangle with the drawing origin moved to it.
// The list does not own the children; their creator deletes them.
#pragma once

#include <list>

#include "lcdui/CLCDBase.h"

namespace Murmurel {

class CLCDCollection : public CLCDBase {
 public:
  CLCDCollection() = default;
  ~CLCDCollection() override;

  // Appends at the end, duplicates included; always TRUE. The child is not
  // initialised here. Running out of memory throws std::bad_alloc.
  BOOL AddObject(CLCDBase* object);

  // Hides or shows every child first, then the collection itself.
  void SetVisible(BOOL flag) override;
  void RestartAnimation() override;
  // Prepares and paints every visible child in list order.
  void OnDraw(CLCDGfx& surface) override;
  // Its own rectangle and every child's bounds.
  platform::Rect PaintBounds() override;
  // Every child, visible or not, so hidden ones keep their timing.
  void OnUpdate(uint32_t timestamp) override;

 protected:
  // Paints one child, already prepared: clipped to its rectangle cut by the
  // surface's draw bounds, the drawing origin moved to it.
  void PaintChild(CLCDGfx& surface, CLCDBase& child);
  // PaintChild for every visible child, in list order.
  void PaintChildren(CLCDGfx& surface);

  // Drawing order is list order; never holds null. Subclasses append,
  // iterate and remove the first element.
  std::list<CLCDBase*> objects;
};

}  // namespace Murmurel
