// The facts the mirror's C++ and its page share, said here once: the page's
// files carry placeholders for them that the server fills in when it
// starts (see page_assets.h).
#pragma once

#include <cstdint>

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

// The port of a bare /Mirror switch.
inline constexpr uint16_t kDefaultMirrorPort = 43160;
// The header that carries the run's token on a press.
inline constexpr char kTokenHeader[] = "X-Murmurel-Token";
// Soft buttons the page offers: /press/1 to /press/kMirrorButtons.
inline constexpr int kMirrorButtons = 4;
// The bit of a page priority that marks an alert.
inline constexpr uint32_t kAlertBit = 0x80000000u;
inline constexpr int kMirrorWidth = kLcdWidth;
inline constexpr int kMirrorHeight = kLcdHeight;

}  // namespace Murmurel
