// The boundary between a voice client and the page: once per pass a client
// fills one snapshot of what it shows now, and it takes the two actions of
// the soft buttons. Everything the page makes of a snapshot (aging lists,
// roster diffs, event lists, the four line texts) is the poll's, one copy
// for every client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "teamspeak/connection_state.h"
#include "teamspeak/member_list.h"
#include "teamspeak/player_roster.h"

namespace Murmurel {

// Names kept from pass to pass: clear() keeps every string's storage, so a
// pass that lists names no longer than before needs no memory.
class nameList {
 public:
  using const_iterator = std::vector<std::u16string>::const_iterator;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }
  // A new last name, empty, to be written in place.
  std::u16string& append() {
    if (count_ == names_.size()) names_.emplace_back();
    std::u16string& name = names_[count_++];
    name.clear();
    return name;
  }
  const std::u16string& operator[](std::size_t index) const { return names_[index]; }
  const_iterator begin() const { return names_.begin(); }
  const_iterator end() const { return names_.begin() + static_cast<std::ptrdiff_t>(count_); }

 private:
  std::vector<std::u16string> names_;
  std::size_t count_ = 0;
};

// How a pass's roster came out. A roster asked for whose query failed is
// empty and still counts as this pass's roster (the next pass's diff then
// reports everybody as joined, as it always has for TeamSpeak 2).
enum class rosterRead : uint8_t { notAsked, failed, read };

// What the client shows now. The fields a pass fills are cleared by
// beginPass(); ownName stays from pass to pass, as the user's name is
// known even in a pass that could not read it.
struct voiceSnapshot {
  // The client is on a server and answered everything the page needs.
  bool connected = false;
  // Why not connected (notRunning, disconnected, ...); connected
  // otherwise. The poll turns it into the record's connection text.
  connectionStatus connection;

  // The user's own record was read in this pass: channelName and ownName
  // are this pass's, also when a later query failed.
  bool located = false;
  bool serverNameKnown = false;
  std::u16string serverName;
  std::u16string channelName;
  std::u16string ownName;

  // The user's own state.
  bool speaking = false;
  bool micMuted = false;
  bool speakerMuted = false;
  bool away = false;
  bool commander = false;
  bool recording = false;

  // Who speaks, the user not among them, in the order they are refreshed
  // (the last one stands first on line 3). Refreshed whatever connected
  // says: a pass that found speakers and then failed still saw them.
  nameList speakers;

  // The user's channel and the whole server, names as the page shows them
  // (the permission suffix included when asked for), in ascending id order.
  rosterRead channelRosterRead = rosterRead::notAsked;
  playerRoster channelRoster;
  rosterRead serverRosterRead = rosterRead::notAsked;
  playerRoster serverRoster;

  // The members of the user's channel with their states, the user among
  // them, in no particular order; filled only when the request asks for
  // them (membersRead then), so a pass nobody looks at pays nothing.
  bool membersRead = false;
  memberList members;

  // A short text for line 4 (what the user has to do), empty for none.
  std::u16string notice;

  // Changes whenever the client's rosters start anew (roster_start.h): the
  // poll then reports no joins or leaves against the rosters before and
  // drops the events of line 4. Kept from pass to pass; a client without
  // sessions (TeamSpeak 2) leaves it 0.
  uint64_t rosterStart = 0;

  void beginPass() {
    connected = false;
    connection.set(connectionState::notRunning);
    located = false;
    serverNameKnown = false;
    serverName.clear();
    channelName.clear();
    speaking = micMuted = speakerMuted = away = commander = recording = false;
    speakers.clear();
    channelRosterRead = rosterRead::notAsked;
    channelRoster.clear();
    serverRosterRead = rosterRead::notAsked;
    serverRoster.clear();
    membersRead = false;
    members.clear();
    notice.clear();
  }
};

// What the poll needs from this pass, read once from the settings.
struct voiceRequest {
  // The server roster (only while the user tracks the server).
  bool serverRoster = false;
  // Names with the permission suffix.
  bool userPerms = false;
  // The members of the user's channel with their states (while somebody
  // looks at the mirror's channel list).
  bool channelMembers = false;
};

class voiceClient {
 public:
  virtual ~voiceClient() = default;

  // Short and fixed: "ts2", "ts3", ... for the log and /state.json.
  virtual const char* name() const = 0;
  // Fills the snapshot (beginPass() already done) with what the client
  // shows now. Never waits on the network and never fails: a trouble is a
  // snapshot that is not connected, with its reason.
  virtual void fill(const voiceRequest& request, voiceSnapshot& snapshot) = 0;
  // The soft buttons: the opposite of the mute state the client holds.
  virtual void toggleMic() = 0;
  virtual void toggleSpeaker() = 0;
  // Something listens that speaks this client's interface (also while it
  // waits for the user: a key, an approval, a server): what the automatic
  // choice keeps.
  virtual bool answers() const { return false; }
  // Switched off, a client with a connection of its own makes none and
  // sleeps (the automatic choice reads another client).
  virtual void setActive(bool active) { (void)active; }
};

}  // namespace Murmurel
