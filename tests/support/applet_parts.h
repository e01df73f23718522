// The applet's objects as the entry point makes them, made by a test, a
// benchmark or the soak, so that single passes can be run and looked at.
#pragma once

#include <memory>
#include <utility>

#include "app/entry_point.h"
#include "app/main_loop.h"
#include "app/page_layout.h"
#include "app/ts_link_start.h"
#include "lcdui/CEzLcd.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/display_info.h"
#include "teamspeak/ts_link.h"

namespace Murmurel::test {

class AppletParts {
 public:
  AppletParts() : AppletParts(Murmurel::startTsLink()) {}
  // Over a link of the caller's (another voice client).
  explicit AppletParts(std::unique_ptr<Murmurel::tsLink> made) {
    lcd = std::make_unique<CEzLcd>(Murmurel::kFriendlyName, 160, 43);
    page = Murmurel::layOutPage(*lcd, icons, Murmurel::programFolder());
    link = std::move(made);
    info.speakers = &speakers;
    info.channelEvents = &channelEvents;
    info.serverEvents = &serverEvents;
    loop = std::make_unique<Murmurel::mainLoop>(*lcd, page, *link, info);
  }
  ~AppletParts() {
    loop.reset();
    lcd.reset();
    link.reset();
  }

  Murmurel::pageIcons icons;
  std::unique_ptr<CEzLcd> lcd;
  Murmurel::pageLayout page;
  std::unique_ptr<Murmurel::tsLink> link;
  Murmurel::agingUserList speakers, channelEvents, serverEvents;
  Murmurel::tsDisplayInfo info;
  std::unique_ptr<Murmurel::mainLoop> loop;
};

}  // namespace Murmurel::test
