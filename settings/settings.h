// The persisted settings, kept in the registry under the current user at
// "Software\Murmurel\". The questions that change four of them are the
// applet's (app/settings_questions.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/shared_flag.h"
#include "settings/voice_ports.h"
// kVersionString, made from the project's version at build time.
#include "settings/version.h"

namespace Murmurel {

// The settings' key under the current user.
inline constexpr std::u16string_view kSettingsKeyPath = u"Software\\Murmurel\\";

// Which voice client the applet reads: TeamSpeak 2's library, TeamSpeak 3's
// ClientQuery, TeamSpeak 5/6's Remote Apps, or whichever answers ("auto").
enum class voiceClientChoice : uint8_t { automatic, ts2, ts3, ts5 };
// "auto", "ts2", "ts3", "ts5" (any case); nothing for any other text.
std::optional<voiceClientChoice> parseVoiceClient(std::u16string_view text);

// Member initialisers are the defaults. Each field is a sharedFlag, since
// configureCallback may write them from another thread.
struct appSettings {
  sharedFlag showUserPerms{false};     // "ShowUserPerms"
  sharedFlag hideWhenTSClosed{false};  // "HideWhenTSClosed"
  sharedFlag registerCallback{true};   // "NoRegisterCallback", inverse
  sharedFlag showAgedSpeakers{true};   // "HideAgedSpeakers", inverse
  sharedFlag trackServerUsers{false};  // "TrackServerUsers"
  // "MirrorPort": the browser mirror's port, 0 for off. Read at start only
  // and never written, so a first start leaves no such value behind; a
  // value that is not a DWORD from 1 to 65535 counts as off.
  uint32_t mirrorPort = 0;
  // "TrayIcon": the notification-area icon, on unless a DWORD 0. Read at
  // start only and never written, like "MirrorPort".
  bool trayIcon = true;
  // "ClientQueryPort" (REG_DWORD 1 to 65535) and "VoiceClient" (REG_SZ),
  // read at start only and never written, like "MirrorPort".
  uint32_t clientQueryPort = kDefaultClientQueryPort;
  // "RemoteAppsPort" (REG_DWORD 1 to 65535), the same way.
  uint32_t remoteAppsPort = kDefaultRemoteAppsPort;
  voiceClientChoice voiceClient = voiceClientChoice::automatic;
  // "MirrorOrigins" (REG_SZ): the origins, separated by spaces, whose pages
  // may read the mirror's state (an overlay of the user's own). Read at
  // start only and never written; empty (none) unless a string.
  std::u16string mirrorOrigins;
};

// Reads the six values, "MirrorPort", "TrayIcon", "ClientQueryPort",
// "RemoteAppsPort", "VoiceClient" and "MirrorOrigins" (creating the key if missing); a value that is
// missing or not a 4-byte REG_DWORD gives its field the default. When the
// key cannot be opened nothing changes. Always true.
bool loadSettings(appSettings& settings);

// Writes the five values as DWORD 0 or 1 and "Version"; nothing when the
// key cannot be opened. Always true.
bool saveSettings(const appSettings& settings);

// "ClientQueryKey" (REG_SZ), read anew at each call so that a key stored
// while the applet runs is used at the next attempt; empty when missing
// or not a string. The key is kept as the client keeps it: in plain text,
// in the user's own settings.
std::u16string readClientQueryKey();
// Stores it; false when the key cannot be opened or written.
bool storeClientQueryKey(const std::u16string& key);

}  // namespace Murmurel
