// What the entry point hands to the facade's first Refresh so that the LCD
// manager can call back when the user asks to configure the applet.
#pragma once

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

struct configureCallbackRecord {
  LcdConfigureCallback callback = nullptr;
  // Passed back to the callback; of no meaning without one.
  void* context = nullptr;
};

}  // namespace Murmurel
