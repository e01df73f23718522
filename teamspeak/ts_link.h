// tsLink: the one object through which the applet talks to the voice
// client. It holds the settings, the client it polls and what the poll
// keeps from pass to pass: the snapshot the client fills and the rosters
// the previous pass saw. The poll works on it from its own file.
#pragma once

#include <memory>
#include <optional>

#include "settings/settings.h"
#include "teamspeak/player_roster.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

class tsLink {
 public:
  // The settings get their defaults, are read from the registry and
  // written straight back; then the voice client is made: the one `choice`
  // names (the /Client= switch), else the one the settings name. TeamSpeak
  // 2's library is bound when the choice may read it (bound tells whether
  // that worked; it is not retried).
  tsLink();
  explicit tsLink(std::optional<voiceClientChoice> choice);
  // A link over a client of the caller's (tests); the settings as above.
  explicit tsLink(std::unique_ptr<voiceClient> client);
  ~tsLink();
  tsLink(const tsLink&) = delete;
  tsLink& operator=(const tsLink&) = delete;

  voiceClient& client() { return *client_; }

  // Which of the previous rosters handOnRosters replaces.
  enum class rosterSide { channel, server };
  // The snapshot's roster of that side becomes the previous one (their
  // storage trades places, so nothing is made or freed in a steady pass);
  // a side the pass did not ask for leaves no previous roster.
  void handOnRoster(rosterSide side);
  // No previous roster of that side (the user moved: the last one is of
  // somewhere else); its storage is kept for later.
  void dropRoster(rosterSide side);

  // The user's channel and the whole server as the previous pass saw them;
  // absent when it saw none.
  std::unique_ptr<playerRoster> prevChannelRoster;
  std::unique_ptr<playerRoster> prevServerRoster;
  // TeamSpeak 2's library is bound (false also when it was not looked at).
  bool bound = false;
  appSettings settings;
  // What the client said in the last pass; the poll fills it anew each pass.
  voiceSnapshot snapshot;
  // The snapshot's rosterStart the poll last acted on.
  uint64_t rosterStartSeen = 0;

 private:
  std::unique_ptr<voiceClient> client_;
  std::unique_ptr<playerRoster> spareChannelRoster_;
  std::unique_ptr<playerRoster> spareServerRoster_;
};

}  // namespace Murmurel
