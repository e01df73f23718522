#include "sim/lcdmanager/view_screen.h"

#include "sim/lcdmanager/frame_art.h"

namespace Murmurel::sim {

std::vector<std::string> viewScreen(const uint8_t* pixels, const std::string& status,
                                    const std::string& message, int columns) {
  const std::string keys =
      " keys: Ctrl-C quits, 1-4 soft buttons, c configure, s snapshot   " + message;
  if (columns > 0 && columns < kViewColumns) {
    std::vector<std::string> lines = {
        " The LCD view needs a terminal " + std::to_string(kViewColumns) +
            " columns wide; this one has " + std::to_string(columns) + ". Widen it: the view follows.",
        keys};
    // Both are plain ASCII: a byte is a column.
    for (std::string& line : lines) {
      if (static_cast<int>(line.size()) > columns) line.resize(static_cast<size_t>(columns));
    }
    return lines;
  }
  std::vector<std::string> lines = boxedFrameArt(pixels);
  lines.push_back(status);
  lines.push_back(keys);
  return lines;
}

}  // namespace Murmurel::sim
