// Whether this run serves the browser mirror, and on which port: the
// switch "/Mirror" (the default port) or "/Mirror=PORT" on the command
// line, for this run only, else the "MirrorPort" setting (0: off).
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

inline constexpr char16_t kMirrorSwitch[] = u"/Mirror";
inline constexpr char16_t kMirrorOriginsSwitch[] = u"/MirrorOrigins=";

struct mirrorChoice {
  bool on = false;
  uint16_t port = 0;
  // Set when the switch names no port from 1 to 65535; the mirror is off.
  std::u16string problem;
};

// The switch is a word of its own (case-sensitive, as "/Install"); it wins
// over the setting.
mirrorChoice chooseMirror(const std::u16string& commandLine, uint32_t settingPort);

// The origins allowed to read the mirror's state: the switch
// "/MirrorOrigins=ORIGIN" for this run (several in double quotes,
// separated by spaces: /MirrorOrigins="http://localhost:8080
// http://127.0.0.1:8080"), else the "MirrorOrigins" setting. The switch is
// a word of its own and wins over the setting, even when empty.
std::u16string chooseMirrorOrigins(const std::u16string& commandLine,
                                   const std::u16string& settingOrigins);

}  // namespace Murmurel
