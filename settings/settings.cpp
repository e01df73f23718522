/*
 * Carries the settings between an appSettings and the values of one registry key of the current
 * user. Loading fills every field, putting the default where a value is missing or unusable;
 * saving writes back only the flags and the version, so the ports, the tray icon, the voice client
 * and the origins are only read here. Two flags are stored under names of the opposite sense, and
 * loading and saving must both flip them. The ClientQuery key stays out of appSettings and has its
 * own pair of functions, which open the registry key anew at each call.
 */
#include "settings/settings.h"

#include <optional>
#include <string>

#include "platform/registry.h"

namespace Murmurel {

namespace {

const std::u16string kKeyPath(kSettingsKeyPath);
const std::u16string kHideWhenTSClosed = u"HideWhenTSClosed";
const std::u16string kShowUserPerms = u"ShowUserPerms";
const std::u16string kVersion = u"Version";
const std::u16string kNoRegisterCallback = u"NoRegisterCallback";
const std::u16string kHideAgedSpeakers = u"HideAgedSpeakers";
const std::u16string kTrackServerUsers = u"TrackServerUsers";
const std::u16string kMirrorPort = u"MirrorPort";
const std::u16string kTrayIcon = u"TrayIcon";
const std::u16string kClientQueryPort = u"ClientQueryPort";
const std::u16string kClientQueryKey = u"ClientQueryKey";
const std::u16string kVoiceClient = u"VoiceClient";
const std::u16string kRemoteAppsPort = u"RemoteAppsPort";
const std::u16string kMirrorOrigins = u"MirrorOrigins";

platform::RegistryKey OpenSettingsKey() {
  return platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kKeyPath);
}

// Nonzero counts as yes; nothing unless the value is a 4-byte REG_DWORD.
std::optional<bool> ReadFlag(const platform::RegistryKey& key, const std::u16string& name) {
  std::optional<platform::RegistryValue> value = key.Query(name);
  // Kept apart from a stored 0: the caller must put the default here, which is true for some
  // fields.
  if (!value) return std::nullopt;
  std::optional<uint32_t> number = platform::ValueAsDword(*value);
  if (!number) return std::nullopt;
  return *number != 0;
}

}  // namespace

bool loadSettings(appSettings& settings) {
  // One reading of the hive for the key and all its values.
  platform::RegistryBatch batch(platform::Hive::CurrentUser);
  platform::RegistryKey key = OpenSettingsKey();
  if (!key.IsOpen()) return true;
  // Fresh defaults, not what `settings` holds: on a second load, a value deleted meanwhile goes
  // back to its default instead of keeping the earlier reading.
  const appSettings defaults;
  std::optional<bool> value = ReadFlag(key, kHideWhenTSClosed);
  settings.hideWhenTSClosed = value ? *value : defaults.hideWhenTSClosed.get();
  value = ReadFlag(key, kShowUserPerms);
  settings.showUserPerms = value ? *value : defaults.showUserPerms.get();
  value = ReadFlag(key, kNoRegisterCallback);
  // Only a stored value is flipped: NoRegisterCallback 1 gives false, while a missing one takes
  // the default as it is, already in the field's own sense.
  settings.registerCallback = value ? !*value : defaults.registerCallback.get();
  value = ReadFlag(key, kHideAgedSpeakers);
  settings.showAgedSpeakers = value ? !*value : defaults.showAgedSpeakers.get();
  value = ReadFlag(key, kTrackServerUsers);
  settings.trackServerUsers = value ? *value : defaults.trackServerUsers.get();
  std::optional<platform::RegistryValue> port = key.Query(kMirrorPort);
  std::optional<uint32_t> number = port ? platform::ValueAsDword(*port) : std::nullopt;
  // 0 passes, as it means off; 70000 is past the last port and gives the default.
  settings.mirrorPort = number && *number <= 0xFFFFu ? *number : defaults.mirrorPort;
  value = ReadFlag(key, kTrayIcon);
  settings.trayIcon = value ? *value : defaults.trayIcon;
  port = key.Query(kClientQueryPort);
  number = port ? platform::ValueAsDword(*port) : std::nullopt;
  // Unlike the mirror's port, 0 does not mean off here: it gives the default, as 65536 does.
  settings.clientQueryPort =
      number && *number >= 1 && *number <= 0xFFFFu ? *number : defaults.clientQueryPort;
  port = key.Query(kRemoteAppsPort);
  number = port ? platform::ValueAsDword(*port) : std::nullopt;
  settings.remoteAppsPort =
      number && *number >= 1 && *number <= 0xFFFFu ? *number : defaults.remoteAppsPort;
  std::optional<platform::RegistryValue> client = key.Query(kVoiceClient);
  std::optional<std::u16string> text = client ? platform::ValueAsString(*client) : std::nullopt;
  // A missing value, one that is not a string and an unknown word all end as an empty `choice`,
  // and so as the default.
  std::optional<voiceClientChoice> choice = text ? parseVoiceClient(*text) : std::nullopt;
  settings.voiceClient = choice ? *choice : defaults.voiceClient;
  std::optional<platform::RegistryValue> origins = key.Query(kMirrorOrigins);
  text = origins ? platform::ValueAsString(*origins) : std::nullopt;
  settings.mirrorOrigins = text ? *text : defaults.mirrorOrigins;
  return true;
}

std::optional<voiceClientChoice> parseVoiceClient(std::u16string_view text) {
  // Only A to Z are folded, and the whole text must then match: "TS3" is accepted, "ts3 " with a
  // trailing space is not.
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (lower == u"auto") return voiceClientChoice::automatic;
  if (lower == u"ts2") return voiceClientChoice::ts2;
  if (lower == u"ts3") return voiceClientChoice::ts3;
  if (lower == u"ts5") return voiceClientChoice::ts5;
  return std::nullopt;
}

std::u16string readClientQueryKey() {
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kKeyPath);
  if (!key.IsOpen()) return {};
  std::optional<platform::RegistryValue> value = key.Query(kClientQueryKey);
  std::optional<std::u16string> text = value ? platform::ValueAsString(*value) : std::nullopt;
  // An absent registry key, an absent value and one of another type all look the same to the
  // caller: empty text.
  return text ? *text : std::u16string();
}

bool storeClientQueryKey(const std::u16string& value) {
  platform::RegistryKey key = OpenSettingsKey();
  return key.IsOpen() && key.SetString(kClientQueryKey, value);
}

bool saveSettings(const appSettings& settings) {
  // The six values reach the hive together, in one write, or not at all.
  platform::RegistryBatch batch(platform::Hive::CurrentUser);
  platform::RegistryKey key = OpenSettingsKey();
  if (!key.IsOpen()) return true;
  // The single results are not looked at: a value that failed to be
  // written is written again at the next start.
  key.SetDword(kHideWhenTSClosed, settings.hideWhenTSClosed ? 1u : 0u);
  key.SetDword(kShowUserPerms, settings.showUserPerms ? 1u : 0u);
  key.SetString(kVersion, kVersionString);
  // Flipped as loadSettings flips it back: registerCallback true is stored as 0 and read again as
  // true.
  key.SetDword(kNoRegisterCallback, settings.registerCallback ? 0u : 1u);
  key.SetDword(kHideAgedSpeakers, settings.showAgedSpeakers ? 0u : 1u);
  key.SetDword(kTrackServerUsers, settings.trackServerUsers ? 1u : 0u);
  return true;
}

}  // namespace Murmurel
