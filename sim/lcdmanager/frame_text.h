// Frames as text, the recording format the stand-in writes and lcdview
// reads: a header line, then 43 rows of 160 characters, '#' lit, '.' dark.
//   frame 12 device 201 priority 0x00000080 tick 5123
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace Murmurel::sim {

struct textFrame {
  uint64_t sequence = 0;
  int32_t device = -1;
  uint32_t priority = 0;
  uint32_t tick = 0;
  std::vector<uint8_t> pixels;  // 160 x 43; 255 lit, 0 dark
};

// The text of one frame; pixels above the lit threshold are lit.
std::string frameToText(uint64_t sequence, int32_t device, uint32_t priority, uint32_t tick,
                        const uint8_t* pixels);

// Reads the frames of a recording in order. On a malformed frame it stops,
// keeps the frames before it, and returns false with the line number in
// `error`.
bool readTextFrames(std::istream& in, std::vector<textFrame>& frames, std::string* error);

}  // namespace Murmurel::sim
