// The applet's one LCD page: four static text lines and three 16 x 16
// icons, created through the facade with the origins and sizes the page
// has always had. The icons fill a 16-pixel column at the left edge.
#pragma once

#include <array>
#include <string>

#include "lcdui/CEzLcd.h"
#include "platform/drawing.h"

namespace Murmurel {

// The icon pictures the page draws; they must outlive the facade, which
// draws them without owning them.
struct pageIcons {
  platform::Icon speaker;    // "icon_high_volume.ico"
  platform::Icon channel;    // "chan.ico"
  platform::Icon teamSpeak;  // "ts.ico"
};

// The facade's handles of the page objects. An icon whose file could not
// be loaded has no object: its handle is null and every step that would
// touch it is skipped.
struct pageLayout {
  std::array<CLCDBase*, 4> lines{};
  CLCDBase* speakerIcon = nullptr;
  CLCDBase* channelIcon = nullptr;
  CLCDBase* teamSpeakIcon = nullptr;
};

// The icon files' names, opened in `iconFolder` (with its trailing
// separator).
inline constexpr char16_t kSpeakerIconFile[] = u"icon_high_volume.ico";
inline constexpr char16_t kChannelIconFile[] = u"chan.ico";
inline constexpr char16_t kTeamSpeakIconFile[] = u"ts.ico";

// Creates the four lines (in order 1 to 4), then loads and places the
// speaker, channel and TeamSpeak icons; the speaker icon starts hidden.
pageLayout layOutPage(CEzLcd& lcd, pageIcons& icons, const std::u16string& iconFolder);

// The folder the program runs from, where its icon files lie.
std::u16string programFolder();

}  // namespace Murmurel
