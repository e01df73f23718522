#include "settings/remote_apps_settings.h"

#include <optional>

#include "platform/registry.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace Murmurel {

namespace {

const std::u16string kKeyPath(kSettingsKeyPath);
const std::u16string kKeyName = u"RemoteAppsKey";
// A key the client issues is a short UUID-like text; anything longer is
// not one of its keys.
constexpr size_t kLongestKey = 512;

}  // namespace

std::string loadRemoteAppsKey() {
  platform::RegistryKey key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kKeyPath);
  if (!key.IsOpen()) return {};
  std::optional<platform::RegistryValue> value = key.Query(kKeyName);
  std::optional<std::u16string> text = value ? platform::ValueAsString(*value) : std::nullopt;
  if (!text || text->size() > kLongestKey) return {};
  return platform::Utf16ToUtf8(*text);
}

bool storeRemoteAppsKey(const std::string& key) {
  platform::RegistryKey settings =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kKeyPath);
  return settings.IsOpen() && settings.SetString(kKeyName, platform::Utf8ToUtf16(key));
}

}  // namespace Murmurel
