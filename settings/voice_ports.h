// The ports the voice clients' local interfaces listen on unless the user
// set another ("ClientQueryPort", "RemoteAppsPort"): the settings' defaults,
// the clients' and the simulators'.
#pragma once

#include <cstdint>

namespace Murmurel {

// TeamSpeak 3's ClientQuery.
inline constexpr uint16_t kDefaultClientQueryPort = 25639;
// TeamSpeak 5/6's Remote Apps.
inline constexpr uint16_t kDefaultRemoteAppsPort = 5899;

}  // namespace Murmurel
