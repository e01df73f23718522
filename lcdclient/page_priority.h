// The priority word that goes with every frame to the LCD manager: 0 keeps
// the page out of sight, 128 shows it as usual, and a word with the top bit
// set (the applet sends 255 with it) asks the manager to bring it forward.
#pragma once

#include <cstdint>

namespace Murmurel {

inline constexpr uint32_t kPriorityHidden = 0;
inline constexpr uint32_t kPriorityNormal = 128;
inline constexpr uint32_t kPriorityAlertBit = 0x80000000u;
inline constexpr uint32_t kPriorityAlert = kPriorityAlertBit | 255;

}  // namespace Murmurel
