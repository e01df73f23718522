// The facts the mirror's C++ and its page share, said here once: the page's
// files carry placeholders for them that the server fills in when it
// starts (see page_assets.h).
#pragma once

#include <cstdint>

#include "lcdclient/LcdRecords.h"
#include "lcdclient/page_priority.h"

namespace Murmurel {

// The port of a bare /Mirror switch.
inline constexpr uint16_t kDefaultMirrorPort = 43160;
// The header that carries the run's token on a press.
inline constexpr char kTokenHeader[] = "X-Murmurel-Token";
// Soft buttons the page offers: /press/1 to /press/kMirrorButtons.
inline constexpr int kMirrorButtons = 4;
inline constexpr int kMirrorWidth = kLcdWidth;
inline constexpr int kMirrorHeight = kLcdHeight;

}  // namespace Murmurel
