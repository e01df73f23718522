// Draws a sample of the applet's page, laid out by the applet's own layout
// and facade, and writes it to a PNG file four times the LCD's size:
// lcdui_sample OUTPUT.png [LINE1 LINE2 LINE3 LINE4]
// With the four lines (UTF-8; "" for an empty one) it draws them as a page
// that is not connected (no icons), as the applet shows a status.
#include <cstdio>

#include "platform/text.h"
#include "sim/common/png_writer.h"
#include "tests/support/frame_text.h"
#include "tests/support/laid_out_page.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: lcdui_sample OUTPUT.png [LINE1 LINE2 LINE3 LINE4]\n");
    return 2;
  }
  test::LaidOutPage page;
  if (!page.ready()) {
    std::fprintf(stderr, "lcdui_sample: the page or an icon file beside the program is missing\n");
    return 1;
  }
  if (argc == 6) {
    for (size_t line = 0; line < 4; ++line) {
      page.setLine(line, platform::Utf8ToUtf16(argv[2 + line]).c_str());
    }
    page.showIcons(false, false);
  } else {
    page.setLine(0, u"Murmurel Test Server");
    page.setLine(1, u"Lobby (3)");
    page.setLine(2, u"Alice Bob (Carol)");
    page.setLine(3, u"+Dave -Eve <+Frank>");
    page.showIcons(true, true);
  }
  const LcdScreenBitmap* frame = page.draw();
  if (frame == nullptr) {
    std::fprintf(stderr, "lcdui_sample: drawing failed\n");
    return 1;
  }
  if (!sim::writePixelsPng(argv[1], kLcdWidth, kLcdHeight, frame->pixels, 4)) {
    std::fprintf(stderr, "lcdui_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs(test::frameText(*frame).c_str(), stdout);
  std::printf("wrote %s\n", argv[1]);
  return 0;
}
