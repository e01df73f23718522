#include "sim/lcdmanager/frame_art.h"

namespace Murmurel {

namespace {
constexpr int kWidth = 160;
constexpr int kHeight = 43;
}  // namespace

std::vector<std::string> frameArt(const uint8_t* pixels) {
  std::vector<std::string> lines;
  for (int y = 0; y < kHeight; y += 2) {
    std::string line;
    line.reserve(kWidth * 3);
    for (int x = 0; x < kWidth; ++x) {
      bool upper = pixels[y * kWidth + x] > 128;
      bool lower = y + 1 < kHeight && pixels[(y + 1) * kWidth + x] > 128;
      if (upper && lower) {
        line += "\xE2\x96\x88";  // U+2588 full block
      } else if (upper) {
        line += "\xE2\x96\x80";  // U+2580 upper half block
      } else if (lower) {
        line += "\xE2\x96\x84";  // U+2584 lower half block
      } else {
        line += ' ';
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

const char* priorityName(uint32_t priority) {
  if (priority == 0) return "hidden";
  if (priority & 0x80000000u) return "alert";
  return "normal";
}

}  // namespace Murmurel
