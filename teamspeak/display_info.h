// The screen content record: what one poll finds, for the entry point to
// turn into the four LCD lines, the icons and the page priority.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "teamspeak/aging_user_list.h"
#include "teamspeak/connection_state.h"

namespace Murmurel {

// The most of a line the page shows: its text objects take 255 code units.
// The poll writes lines 3 and 4 no further; what lies beyond is never seen.
constexpr std::size_t kVisibleLineLength = 255;

struct tsDisplayInfo {
  // TeamSpeak answered every query of the poll but possibly the server query.
  bool connected = false;
  // Players speaking now, the user not counted.
  int32_t speakerCount = 0;
  std::u16string statusLine;  // meaningful only while connected
  std::u16string channelLine;
  std::u16string speakersLine;
  std::u16string ownName;  // the user's nickname, kept across polls
  std::u16string eventsLine;
  // Why not connected, and the text line 1 shows for it (the state's text,
  // or the library's own error text).
  connectionState connection = connectionState::notRunning;
  std::u16string connectionText;
  // The three aging lists; the entry point owns them and keeps them for the
  // whole run. The poll needs all three set.
  agingUserList* speakers = nullptr;
  agingUserList* channelEvents = nullptr;
  agingUserList* serverEvents = nullptr;
};

}  // namespace Murmurel
