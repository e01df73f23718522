// What /state.json tells overlay authors: the applet's last pass that
// found the page open, as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel {

struct mirrorState {
  bool connected = false;
  std::array<std::u16string, 4> lines;
  std::vector<std::u16string> speakers;
  std::vector<std::u16string> events;  // channel events, then server events
  uint32_t priority = 128;
  // The voice client read ("ts2", "ts3", ...; "none" while none answers).
  std::string client = "none";
};

// {"connected":..,"lines":[..4],"speakers":[..],"events":[..],
//  "priority":N,"hidden":..,"alert":..,"client":"..","frame":SEQ}; texts as UTF-8 with
// JSON escapes, a lone surrogate as U+FFFD.
std::string stateJson(const mirrorState& state, uint64_t frameSequence);
// One UTF-16 text as a JSON string, quotes included.
std::string jsonString(const std::u16string& text);

}  // namespace Murmurel
