#include "app/page_layout.h"

#include "platform/diagnostic_log.h"
#include "platform/library.h"
#include "platform/text.h"

namespace Murmurel {

namespace {

constexpr int32_t kIconSize = 16;

struct linePlace {
  int32_t sizeClass;
  int32_t width;
  int32_t x;
  int32_t y;
};

// Line 1 is one size larger; line 3 starts right of the icon column; line
// 2 reaches past the right edge and is clipped there.
constexpr linePlace kLines[4] = {
    {1, 150, 10, 0},
    {0, 160, 10, 13},
    {0, 144, 16, 24},
    {0, 160, 0, 34},
};

CLCDBase* addIcon(CEzLcd& lcd, platform::Icon& icon, const std::u16string& path, int32_t x,
                  int32_t y) {
  icon = platform::Icon::LoadFromFile(path, kIconSize, kIconSize);
  if (!icon.IsValid()) {
    // A broken install shows as a page without it, said once a start.
    platform::LogLine("page: the icon " + platform::Utf16ToUtf8(path) +
                      " cannot be loaded; the page goes without it");
    return nullptr;
  }
  CLCDBase* handle = lcd.AddIconObject(&icon, kIconSize, kIconSize);
  lcd.SetObjectOrigin(handle, x, y);
  return handle;
}

}  // namespace

pageLayout layOutPage(CEzLcd& lcd, pageIcons& icons, const std::u16string& iconFolder) {
  pageLayout page;
  for (size_t i = 0; i < page.lines.size(); ++i) {
    const linePlace& place = kLines[i];
    page.lines[i] = lcd.AddTextObject(CEzLcd::kStaticText, place.sizeClass, 0, place.width);
    lcd.SetObjectOrigin(page.lines[i], place.x, place.y);
  }
  page.speakerIcon = addIcon(lcd, icons.speaker, iconFolder + kSpeakerIconFile, 0, 23);
  // A null handle must not reach the facade; without the file there is nothing to hide.
  if (page.speakerIcon != nullptr) lcd.SetObjectVisible(page.speakerIcon, FALSE);
  page.channelIcon = addIcon(lcd, icons.channel, iconFolder + kChannelIconFile, 0, 12);
  page.teamSpeakIcon = addIcon(lcd, icons.teamSpeak, iconFolder + kTeamSpeakIconFile, 0, 0);
  return page;
}

std::u16string programFolder() { return platform::AnsiToUtf16(platform::ProgramDirectory()); }

}  // namespace Murmurel
