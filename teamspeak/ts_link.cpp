#include "teamspeak/ts_link.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/registry.h"
#include "teamspeak/remote.h"

namespace Murmurel {

tsLink::tsLink() {
  bound = bindRemote() == 0;
  settings = appSettings();
  // Read and written back as one: the hive is read once, and written only
  // when the save changes it (a first start, a new version, a value that
  // was not a DWORD).
  platform::RegistryBatch batch(platform::Hive::CurrentUser);
  loadSettings(settings);
  saveSettings(settings);
}

tsLink::~tsLink() {
  prevChannelRoster.reset();
  curChannelRoster.reset();
  prevServerRoster.reset();
  curServerRoster.reset();
  spareChannelRoster_.reset();
  spareServerRoster_.reset();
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
  decodeErrorTextInto(buffer.data(), buffer.size(), text);
  // Every ANSI code page widens an ASCII character only from that same
  // byte, so a text whose bytes lack "ERROR -1" cannot hold either mark
  // once widened. The byte search runs in the C library; the exact search
  // on the widened text is kept for the texts that may hold one.
  std::string_view bytes =
      fieldText(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
  if (bytes.find("ERROR -1") == std::string_view::npos) return false;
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

namespace {

// The previous roster goes to the spare slot (where it replaces, and so
// deletes, any roster already there) instead of being deleted.
void rotatePair(std::unique_ptr<playerRoster>& previous, std::unique_ptr<playerRoster>& current,
                std::unique_ptr<playerRoster>& spare) {
  if (previous) spare = std::move(previous);
  previous = std::move(current);
}

std::unique_ptr<playerRoster> takeSpare(std::unique_ptr<playerRoster>& spare) {
  if (!spare) return std::make_unique<playerRoster>();
  spare->clear();
  return std::move(spare);
}

}  // namespace

void tsLink::rotateRosters(rosterPairs pairs) {
  rotatePair(prevChannelRoster, curChannelRoster, spareChannelRoster_);
  if (pairs == rosterPairs::channelAndServer && settings.trackServerUsers) {
    rotatePair(prevServerRoster, curServerRoster, spareServerRoster_);
  }
}

std::unique_ptr<playerRoster> tsLink::takeChannelRoster() { return takeSpare(spareChannelRoster_); }

std::unique_ptr<playerRoster> tsLink::takeServerRoster() { return takeSpare(spareServerRoster_); }

}  // namespace Murmurel
