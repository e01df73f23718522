// The applet's page exactly as the applet lays it out (its facade and
// layOutPage, icons from the program's folder), drawn in this process with
// no LCD manager behind it. The golden frames, make sample-page and the
// page benchmark draw this, so they see what the applet shows.
#pragma once

#include <cstddef>

#include "app/page_layout.h"
#include "lcdclient/LcdRecords.h"
#include "lcdui/CEzLcd.h"

namespace Murmurel::test {

class LaidOutPage {
 public:
  LaidOutPage();
  LaidOutPage(const LaidOutPage&) = delete;
  LaidOutPage& operator=(const LaidOutPage&) = delete;

  // The surface is made and all three icon files were loaded.
  bool ready() const { return ready_; }

  // Line 0 to 3, through the facade as the applet sets them.
  void setLine(size_t line, const char16_t* text);
  // The TeamSpeak and channel icons together, as a connected pass shows
  // them; the speaker icon on its own.
  void showIcons(bool teamSpeakAndChannel, bool speaker);

  // Renders the page; the frame, or null when drawing failed.
  const LcdScreenBitmap* draw();

  CEzLcd& lcd() { return lcd_; }
  const pageLayout& layout() const { return layout_; }

 private:
  // The icons go after the facade that draws them.
  pageIcons icons_;
  CEzLcd lcd_;
  pageLayout layout_;
  bool ready_ = false;
};

}  // namespace Murmurel::test
