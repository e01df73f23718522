// The two settings of TeamSpeak 5/6's Remote Apps, beside the others under
// HKCU "Software\Murmurel\": "RemoteAppsPort" (REG_DWORD, read only, never
// written) and "RemoteAppsKey" (REG_SZ), the key the client issued when
// the user allowed Murmurel. The key is kept as the client keeps its own
// keys, in plain text in the user's settings; it is never logged.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

inline constexpr uint16_t kDefaultRemoteAppsPortSetting = 5899;

// The port; the default when the value is missing or not a DWORD from 1
// to 65535.
uint16_t loadRemoteAppsPort();
// The stored key as UTF-8; empty when there is none or it is not a string.
std::string loadRemoteAppsKey();
// False when the key cannot be written.
bool storeRemoteAppsKey(const std::string& key);

}  // namespace Murmurel
