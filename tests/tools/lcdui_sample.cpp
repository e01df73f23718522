// Draws a sample of the applet's page with the LCD kit and writes it to a
// PNG file, four times the LCD's size: lcdui_sample OUTPUT.png
#include <cstdio>
#include <string>

#include "sim/common/png_writer.h"
#include "tests/support/frame_text.h"
#include "tests/support/sample_page.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lcdui_sample OUTPUT.png\n");
    return 2;
  }
  Murmurel::test::samplePage sample;
  if (FAILED(sample.initialize())) {
    std::fprintf(stderr, "lcdui_sample: the page cannot be initialised\n");
    return 1;
  }
  if (!sample.iconsLoaded()) {
    std::fprintf(stderr, "lcdui_sample: an icon file is missing beside the program\n");
    return 1;
  }
  sample.setLine(0, u"Murmurel Test Server");
  sample.setLine(1, u"Lobby (3)");
  sample.setLine(2, u"Alice Bob (Carol)");
  sample.setLine(3, u"+Dave -Eve <+Frank>");
  sample.setSpeakerIconVisible(true);
  if (FAILED(sample.page().Draw())) {
    std::fprintf(stderr, "lcdui_sample: drawing failed\n");
    return 1;
  }
  const LcdScreenBitmap& frame = *sample.page().GetScreenBitmap();
  if (!Murmurel::sim::writePixelsPng(argv[1], kLcdWidth, kLcdHeight, frame.pixels, 4)) {
    std::fprintf(stderr, "lcdui_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs(Murmurel::test::frameText(frame).c_str(), stdout);
  std::printf("wrote %s\n", argv[1]);
  return 0;
}
