// An output of the page beside the LCD manager, such as the browser
// mirror. The LCD output device hands it every frame it draws, with the
// priority it goes out with, and reads its soft buttons together with the
// keyboard's. All three calls come from the thread that draws, and none
// may wait: an output that cannot keep up drops frames.
#pragma once

#include <cstdint>

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

class LcdFrameOutput {
 public:
  virtual ~LcdFrameOutput() = default;
  // Whether it can show frames now; while it can, the page counts as open
  // even without a keyboard.
  virtual bool IsOpen() const = 0;
  virtual void OnFrame(const LcdScreenBitmap& frame, uint32_t priorityWord) = 0;
  // The buttons held on this output: bits 1, 2, 4 and 8 for buttons 0 to 3.
  virtual uint32_t ReadSoftButtons() = 0;
};

}  // namespace Murmurel
