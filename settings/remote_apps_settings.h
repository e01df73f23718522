// TeamSpeak 5/6's Remote Apps key, beside the other settings under HKCU
// "Software\Murmurel\": "RemoteAppsKey" (REG_SZ), the key the client issued
// when the user allowed Murmurel, read anew at each attempt. It is kept as
// the client keeps its own keys, in plain text in the user's settings; it
// is never logged. (The port, "RemoteAppsPort", is in appSettings.)
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

// The stored key as UTF-8; empty when there is none or it is not a string.
std::string loadRemoteAppsKey();
// False when the key cannot be written.
bool storeRemoteAppsKey(const std::string& key);

}  // namespace Murmurel
