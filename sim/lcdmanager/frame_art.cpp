/*
 * Turns a frame of one byte per pixel into UTF-8 lines, and boxes them at the same size with or
 * without a frame. Width counts in cells, not bytes: a block or border character takes three
 * bytes, a blank one.
 */
#include "sim/lcdmanager/frame_art.h"

#include "lcdclient/page_priority.h"
#include "platform/outside_components.h"

namespace Murmurel::sim {

namespace {
constexpr int kWidth = platform::kLcdWidth;
constexpr int kHeight = platform::kLcdHeight;
}  // namespace

std::vector<std::string> frameArt(const uint8_t* pixels) {
  std::vector<std::string> lines;
  for (int y = 0; y < kHeight; y += 2) {
    std::string line;
    line.reserve(kWidth * 3);
    for (int x = 0; x < kWidth; ++x) {
      bool upper = pixels[y * kWidth + x] > platform::kLcdLitThreshold;
      // With 43 rows the last pass has y = 42 and no row below; the bound is tested first, so
      // nothing past the frame is read.
      bool lower = y + 1 < kHeight && pixels[(y + 1) * kWidth + x] > platform::kLcdLitThreshold;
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

std::vector<std::string> boxedFrameArt(const uint8_t* pixels) {
  std::string bar;
  for (int i = 0; i < kWidth; ++i) bar += "\xE2\x94\x80";
  std::vector<std::string> lines;
  lines.push_back("\xE2\x94\x8C" + bar + "\xE2\x94\x90");
  if (pixels != nullptr) {
    for (const std::string& row : frameArt(pixels))
      lines.push_back("\xE2\x94\x82" + row + "\xE2\x94\x82");
  } else {
    // (43 + 1) / 2 = 22 rows, as many as frameArt gives.
    for (int i = 0; i < (kHeight + 1) / 2; ++i) {
      lines.push_back("\xE2\x94\x82" + std::string(kWidth, ' ') + "\xE2\x94\x82");
    }
  }
  lines.push_back("\xE2\x94\x94" + bar + "\xE2\x94\x98");
  return lines;
}

const char* priorityName(uint32_t priority) {
  // Hidden needs the whole word to match, alert just its bit: 0x80000000 is alert, 0x00000080
  // normal.
  if (priority == kPriorityHidden) return "hidden";
  if (priority & kPriorityAlertBit) return "alert";
  return "normal";
}

}  // namespace Murmurel::sim
