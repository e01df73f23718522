// The screen content record: what one poll finds, for the entry point to
// turn into the four LCD lines, the icons and the page priority.
#pragma once

#include <cstdint>
#include <string>

#include "teamspeak/aging_user_list.h"

namespace Murmurel {

struct tsDisplayInfo {
  // TeamSpeak answered every query of the poll but possibly the server query.
  bool connected = false;
  // Players speaking now, the user not counted.
  int32_t speakerCount = 0;
  std::u16string statusLine;    // meaningful only while connected
  std::u16string channelLine;
  std::u16string speakersLine;
  std::u16string ownName;       // the user's nickname, kept across polls
  std::u16string eventsLine;
  std::u16string connectionText;  // outcome of the last library call
  // The three aging lists; the entry point owns them and keeps them for the
  // whole run. The poll needs all three set.
  agingUserList* speakers = nullptr;
  agingUserList* channelEvents = nullptr;
  agingUserList* serverEvents = nullptr;
};

}  // namespace Murmurel
