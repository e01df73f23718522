#include "teamspeak/ts_link.h"

#include <array>
#include <utility>

#include "teamspeak/remote.h"

namespace Murmurel {

tsLink::tsLink() {
  bound = bindRemote() == 0;
  settings = appSettings();
  loadSettings(settings);
  saveSettings(settings);
}

tsLink::~tsLink() {
  prevChannelRoster.reset();
  curChannelRoster.reset();
  prevServerRoster.reset();
  curServerRoster.reset();
  unbindRemote();
}

bool tsLink::checkResult(int32_t result, std::u16string& text) const {
  if (result == 0) {
    text = u"Connected";
    return true;
  }
  // Zeroed, so a library that writes nothing leaves an empty text.
  std::array<char, kErrorTextSize> buffer{};
  tsrGetLastError(buffer.data(), static_cast<int32_t>(buffer.size()));
  text = decodeErrorText(buffer.data(), buffer.size());
  // The trailing spaces keep "ERROR -1 " from matching inside "ERROR -1000 ".
  if (text.find(u"ERROR -1 ") != std::u16string::npos) {
    text = u"Disconnected";
  } else if (text.find(u"ERROR -1000 ") != std::u16string::npos) {
    text = kConnectionTextNotRunning;
  }
  return false;
}

bool tsLink::queryServerInfo(serverInfoBuffer& buffer, std::u16string& text) const {
  return checkResult(tsrGetServerInfo(buffer), text);
}

void tsLink::togglePlayerFlag(int32_t mask, std::u16string& text) const {
  userInfoBuffer user{};
  if (!checkResult(tsrGetUserInfo(user), text)) return;
  int32_t flags = decodeUserInfo(user).player.playerFlags;
  int32_t toggled = (flags & mask) > 0 ? flags & ~mask : flags | mask;
  checkResult(tsrSetPlayerFlags(toggled), text);
}

void tsLink::rotateRosters(bool channel, bool server) {
  // The move assignment deletes the roster it replaces.
  if (channel) prevChannelRoster = std::move(curChannelRoster);
  if (server && settings.trackServerUsers) prevServerRoster = std::move(curServerRoster);
}

}  // namespace Murmurel
