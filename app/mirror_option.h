// Whether this run serves the browser mirror, and on which port: the
// switch "/Mirror" (the default port) or "/Mirror=PORT" on the command
// line, for this run only, else the "MirrorPort" setting (0: off).
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

inline constexpr char16_t kMirrorSwitch[] = u"/Mirror";

struct mirrorChoice {
  bool on = false;
  uint16_t port = 0;
  // Set when the switch names no port from 1 to 65535; the mirror is off.
  std::u16string problem;
};

// The switch is a word of its own (case-sensitive, as "/Install"); it wins
// over the setting.
mirrorChoice chooseMirror(const std::u16string& commandLine, uint32_t settingPort);

}  // namespace Murmurel
