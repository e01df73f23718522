// The configure callback: the LCD manager calls it, when the user asks to
// configure the applet, with the context registered beside it, the tsLink.
#pragma once

#include <cstdint>

#include "platform/outside_components.h"

namespace Murmurel {

// Asks the settings questions about the tsLink's settings (they change and
// are saved only when all four are answered) and returns 0; the connection
// number is not used, a null context asks nothing. It may run on the
// manager's thread: the settings are safe to change from there.
uint32_t OUTSIDE_CALL configureCallback(int32_t connection, void* context);

}  // namespace Murmurel
