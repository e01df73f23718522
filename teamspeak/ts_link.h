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
#include <vector>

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
  // Which pairs of rosters rotateRosters hands on.
  enum class rosterPairs { channelOnly, channelAndServer };
  // The current rosters become the previous ones, the previous ones going;
  // the server pair only while trackServerUsers is on. A current roster
  // that is absent leaves the previous one absent.
  void rotateRosters(rosterPairs pairs);
  // An empty roster for this poll's current channel or server roster: the
  // one the last rotation let go when there is one, so that its storage is
  // used again, otherwise a new one.
  std::unique_ptr<playerRoster> takeChannelRoster();
  std::unique_ptr<playerRoster> takeServerRoster();

  // The user's channel and the whole server, as the previous and the
  // current poll saw them; the current ones are absent between polls.
  std::unique_ptr<playerRoster> prevChannelRoster;
  std::unique_ptr<playerRoster> curChannelRoster;
  std::unique_ptr<playerRoster> prevServerRoster;
  std::unique_ptr<playerRoster> curServerRoster;
  bool bound = false;
  appSettings settings;

  // Storage the poll uses again in every poll, so that a steady poll needs
  // no memory: the list queries' receive buffer and the texts read from
  // single records.
  struct pollStorage {
    std::vector<uint8_t> players;
    std::u16string nickname;
    std::u16string channelName;
    std::u16string failure;
  } storage;

 private:
  std::unique_ptr<playerRoster> spareChannelRoster_;
  std::unique_ptr<playerRoster> spareServerRoster_;
};

}  // namespace Murmurel
