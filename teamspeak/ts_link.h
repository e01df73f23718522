// tsLink: the one object through which the applet talks to TeamSpeak. It
// binds the remote-control library, holds the settings and the rosters that
// outlive a poll, turns each library result into a connection text, toggles
// the user's mute flags and hands the rosters on from poll to poll. The
// poll and the roster builders work on it from their own files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "teamspeak/player_roster.h"
#include "teamspeak/remote_records.h"

namespace Murmurel {

// The connection text while TeamSpeak does not run; the hide rule of the
// main loop matches exactly this text.
inline constexpr std::u16string_view kConnectionTextNotRunning = u"TS Not Running";

class tsLink {
 public:
  // Rosters absent; binds the library (bound tells whether that worked;
  // it is not retried); the settings get their defaults, are read from
  // the registry and written straight back.
  tsLink();
  // Deletes the rosters present, then unbinds the library.
  ~tsLink();
  tsLink(const tsLink&) = delete;
  tsLink& operator=(const tsLink&) = delete;

  // True for a result of 0, with text "Connected". Otherwise false, and
  // text becomes "Disconnected" when the library's error text holds
  // "ERROR -1 ", else "TS Not Running" when it holds "ERROR -1000 ", else
  // the error text itself.
  bool checkResult(int32_t result, std::u16string& text) const;
  bool queryServerInfo(serverInfoBuffer& buffer, std::u16string& text) const;
  // Clears the mask's bits of the user's flags when any is set, otherwise
  // sets them; the other bits are written back as read. Nothing happens
  // when the user's record cannot be read.
  void togglePlayerFlag(int32_t mask, std::u16string& text) const;
  // The current rosters become the previous ones (deleting those); the
  // server pair only while trackServerUsers is on.
  void rotateRosters(bool channel, bool server);

  // The user's channel and the whole server, as the previous and the
  // current poll saw them; the current ones are absent between polls.
  std::unique_ptr<playerRoster> prevChannelRoster;
  std::unique_ptr<playerRoster> curChannelRoster;
  std::unique_ptr<playerRoster> prevServerRoster;
  std::unique_ptr<playerRoster> curServerRoster;
  bool bound = false;
  appSettings settings;
};

}  // namespace Murmurel
