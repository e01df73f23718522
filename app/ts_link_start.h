// The applet's link to the voice client as the entry point makes it: the
// settings read from the registry and written straight back, then the
// client made for them.
#pragma once

#include <memory>
#include <optional>

#include "settings/settings.h"
#include "teamspeak/ts_link.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

// The settings with their defaults, read once and written back only where
// the save changes them (a first start, a new version, a value that was
// not a DWORD).
appSettings loadAndSaveSettings();

// The settings as above, then the client `choice` names (the /Client=
// switch), else the one the settings name.
std::unique_ptr<tsLink> startTsLink(std::optional<voiceClientChoice> choice = std::nullopt);
// A link over a client of the caller's (tests, benchmarks), with the
// settings as above.
std::unique_ptr<tsLink> startTsLink(std::unique_ptr<voiceClient> client);

}  // namespace Murmurel
