// An LCD object that shows one icon at its own corner, stretched to a
// chosen size and cut at the object's size. It never owns the icon: whoever
// loaded it keeps it alive while the object may draw it.
#pragma once

#include <cstdint>

#include "lcdui/CLCDBase.h"
#include "platform/drawing.h"

namespace Murmurel {

class CLCDIcon : public CLCDBase {
 public:
  CLCDIcon() = default;
  ~CLCDIcon() override;

  // Stored as given; a null icon draws nothing.
  void SetIcon(const platform::Icon* icon, int width, int height);
  void OnDraw(CLCDGfx& surface) override;
  // An icon never moves by itself; SetIcon counts in ContentRevision.
  BOOL PrepareDraw() override;

 protected:
  const platform::Icon* hIcon = nullptr;
  int32_t iconWidth = 16;
  int32_t iconHeight = 16;
};

}  // namespace Murmurel
