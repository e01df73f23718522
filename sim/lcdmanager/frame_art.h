// The LCD in a terminal: two pixel rows per character cell, drawn with the
// half-block characters (upper, lower, full) in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::sim {

// 22 lines of 160 cells for a 160 x 43 frame (the last line holds one
// pixel row). Pixels above the lit threshold are lit.
std::vector<std::string> frameArt(const uint8_t* pixels);

// The same in a box drawn with line characters: 24 lines. Null pixels give
// an empty box.
std::vector<std::string> boxedFrameArt(const uint8_t* pixels);

// How the manager treats a priority word: "hidden" (0), "alert" (top bit
// set, as 0x800000FF) or "normal".
const char* priorityName(uint32_t priority);

}  // namespace Murmurel::sim
