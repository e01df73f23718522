// tsLink: the one object through which the applet talks to the voice
// client. It holds the settings, the client it polls and what the poll
// keeps from pass to pass: the snapshot the client fills, the rosters the
// previous pass saw and the channel the user was last found in. The poll
// works on it from its own file. Its owner reads the settings and makes
// the client (app/ts_link_start.h); the link itself touches no registry.
#pragma once

#include <memory>
#include <string>

#include "settings/settings.h"
#include "teamspeak/player_roster.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

class tsLink {
 public:
  // `ts2Bound` tells whether TeamSpeak 2's library was bound (false when
  // it was not looked at).
  tsLink(const appSettings& loaded, std::unique_ptr<voiceClient> client, bool ts2Bound);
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
  // The user's channel name as the last pass that read the user's record
  // saw it, empty at first: a new name means the user moved, so that pass
  // records no channel joins or leaves.
  std::u16string lastChannelName;
  // TeamSpeak 2's library is bound (false also when it was not looked at).
  bool bound = false;
  appSettings settings;
  // What the client said in the last pass; the poll fills it anew each pass.
  voiceSnapshot snapshot;
  // Somebody looks at the channel list (the mirror's): the poll asks the
  // client for the channel's members and their states.
  bool channelMembersWanted = false;
  // The snapshot's rosterStart the poll last acted on.
  uint64_t rosterStartSeen = 0;

 private:
  std::unique_ptr<voiceClient> client_;
  std::unique_ptr<playerRoster> spareChannelRoster_;
  std::unique_ptr<playerRoster> spareServerRoster_;
};

}  // namespace Murmurel
