// The messages Murmurel sends to Remote Apps, and the names it is known by.
// The client remembers an approved app by identifier, name and
// description, so none of the three ever changes between versions.
#pragma once

#include <string>
#include <string_view>

namespace Murmurel {

inline constexpr char kRemoteAppsIdentifier[] = "murmurel";
inline constexpr char kRemoteAppsName[] = "Murmurel";
inline constexpr char kRemoteAppsDescription[] =
    "Shows who speaks on your keyboard's LCD and in a browser.";

// The two virtual buttons the mute keys press; the user binds each once in
// the client (Settings, Key Bindings).
inline constexpr char kMicButtonName[] = "Murmurel.ToggleMic";
inline constexpr char kSpeakerButtonName[] = "Murmurel.ToggleSpeaker";

std::string authMessage(std::string_view apiKey, std::string_view version);
std::string buttonPressMessage(std::string_view button, bool down);

}  // namespace Murmurel
