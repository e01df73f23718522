// The applet's LCD facade, which can also tell the keyboard's device from
// the browser mirror: the notification area says which one shows the page.
#pragma once

#include "lcdui/CEzLcd.h"

namespace Murmurel {

class appletLcd : public CEzLcd {
 public:
  using CEzLcd::CEzLcd;
  // A keyboard's device is open through the LCD manager (the mirror aside).
  bool keyboardOpen() { return output.IsOpened() != FALSE; }
};

}  // namespace Murmurel
