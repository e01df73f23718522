// The page the applet should show, drawn in this process by the applet's
// own layout and LCD kit from the texts and icons it should hold, to be
// compared with the frames the applet's process sent. The kit's drawing
// itself is tested with golden frames elsewhere; this checks that the
// right texts and icons reach the right places in the running program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/lcdmanager/frame_text.h"

namespace Murmurel::test {

struct PageContent {
  std::array<std::u16string, 4> lines;
  bool teamSpeakIcons = false;  // the TeamSpeak and the channel icon
  bool speakerIcon = false;
};

// 160 x 43 pixels, true where lit.
using pixels = std::vector<bool>;

pixels drawPage(const PageContent& content);
pixels pixelsOf(const Murmurel::sim::textFrame& frame);

}  // namespace Murmurel::test
