#include "teamspeak/clients/ts2/ts2_client.h"

#include <array>
#include <string_view>

#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/ts2_rosters.h"
#include "teamspeak/same_text.h"

namespace Murmurel {

ts2Client::ts2Client() { bound_ = bindRemote() == 0; }

ts2Client::~ts2Client() { unbindRemote(); }

bool ts2Client::checkResult(int32_t result, connectionStatus& status) const {
  if (result == 0) {
    status.set(connectionState::connected);
    return true;
  }
  // Zeroed, so a library that writes nothing leaves an empty text.
  std::array<char, kErrorTextSize> buffer{};
  tsrGetLastError(buffer.data(), static_cast<int32_t>(buffer.size()));
  status.state = connectionState::libraryError;
  std::u16string& text = status.errorText;
  decodeErrorTextInto(buffer.data(), buffer.size(), text);
  // Every ANSI code page widens an ASCII character only from that same
  // byte, so a text whose bytes lack "ERROR -1" cannot hold either mark
  // once widened. The byte search runs in the C library; the exact search
  // on the widened text is kept for the texts that may hold one.
  std::string_view bytes =
      fieldText(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
  if (bytes.find("ERROR -1") == std::string_view::npos) return false;
  // The trailing spaces keep "ERROR -1 " from matching inside "ERROR -1000 ".
  if (text.find(u"ERROR -1 ") != std::u16string::npos) {
    status.set(connectionState::disconnected);
  } else if (text.find(u"ERROR -1000 ") != std::u16string::npos) {
    status.set(connectionState::notRunning);
  }
  return false;
}

bool ts2Client::queryServerInfo(serverInfoBuffer& buffer, connectionStatus& status) const {
  return checkResult(tsrGetServerInfo(buffer), status);
}

void ts2Client::togglePlayerFlag(int32_t mask, connectionStatus& status) const {
  userInfoBuffer user{};
  if (!checkResult(tsrGetUserInfo(user), status)) return;
  int32_t flags = decodeUserInfo(user).player.playerFlags;
  int32_t toggled = (flags & mask) > 0 ? flags & ~mask : flags | mask;
  checkResult(tsrSetPlayerFlags(toggled), status);
}

void ts2Client::toggleMic() { togglePlayerFlag(kFlagMicMuted, storage.scratch); }

void ts2Client::toggleSpeaker() { togglePlayerFlag(kFlagOutputMuted, storage.scratch); }

// A failed call turns the pass not connected. The text of the last failed
// call is kept: a later call that succeeds would otherwise leave
// "Connected" as the reason shown in the not-connected view.
void ts2Client::markFailed(voiceSnapshot& snapshot) {
  storage.failure.state = snapshot.connection.state;
  storage.failure.errorText.assign(snapshot.connection.errorText);
  storage.failed = true;
  snapshot.connected = false;
}

// The user query: own state, channel, own name, and the server's name.
bool ts2Client::readUser(voiceSnapshot& snapshot, int32_t& channelId, int32_t& ownId) {
  userInfoBuffer buffer{};
  if (!checkResult(tsrGetUserInfo(buffer), snapshot.connection)) return false;
  const uint8_t* player = buffer.data();
  const uint8_t* channel = buffer.data() + kPlayerRecordSize;
  serverInfoBuffer server{};
  if (queryServerInfo(server, snapshot.connection)) {
    decodeNameInto(server.data(), snapshot.serverName);
    snapshot.serverNameKnown = true;
  }
  decodeNameInto(channel + kChannelNameAt, snapshot.channelName);
  decodeNameInto(player + kNicknameAt, snapshot.ownName);
  snapshot.located = true;
  const int32_t flags = readInt32(player + kPlayerFlagsAt);
  snapshot.commander = (flags & kFlagChannelCommander) != 0;
  snapshot.recording = (flags & kFlagRecording) != 0;
  snapshot.micMuted = (flags & kFlagMicMuted) != 0;
  snapshot.speakerMuted = (flags & kFlagOutputMuted) != 0;
  snapshot.away = (flags & kFlagAway) != 0;
  channelId = readInt32(channel + kChannelIdAt);
  ownId = readInt32(player + kPlayerIdAt);
  return true;
}

// Every speaker but the user (known by name: the library lists the user
// among the speakers); the user's own speaking is a state of its own. A
// speaker whose record cannot be read (gone since the speakers answer)
// makes the pass not connected, but the others are still looked at.
void ts2Client::readSpeakers(const int32_t* ids, int32_t count, voiceSnapshot& snapshot) {
  std::u16string& nickname = storage.nickname;
  for (int32_t i = 0; i < count; ++i) {
    playerRecordBuffer buffer{};
    if (!checkResult(tsrGetPlayerInfoByID(ids[i], buffer), snapshot.connection)) {
      markFailed(snapshot);
      continue;
    }
    decodeNameInto(buffer.data() + kNicknameAt, nickname);
    if (!sameText(nickname, snapshot.ownName)) {
      snapshot.speakers.append() = nickname;
    } else {
      snapshot.speaking = true;
    }
  }
}

void ts2Client::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  std::array<int32_t, kRemoteCapacity> ids{};
  int32_t count = kRemoteCapacity;
  if (!bound_) {
    snapshot.connection.set(connectionState::libraryNotBound);
    return;
  }
  storage.failed = false;
  if (checkResult(tsrGetSpeakers(ids.data(), &count), snapshot.connection)) {
    snapshot.connected = true;
    int32_t channelId = 0;
    int32_t ownId = 0;
    if (!readUser(snapshot, channelId, ownId)) markFailed(snapshot);
    const int32_t speakerCount = clampCount(count, kRemoteCapacity);
    readSpeakers(ids.data(), speakerCount, snapshot);
    if (snapshot.connected) {
      // The members come from the channel query's records: no call more.
      ts2MemberRequest members;
      if (request.channelMembers) {
        members.members = &snapshot.members;
        members.ownId = ownId;
        members.speakerIds = ids.data();
        members.speakerCount = speakerCount;
      }
      snapshot.channelRosterRead =
          buildChannelRoster(*this, channelId, &snapshot.channelRoster, request.userPerms,
                             snapshot.connection, members)
              ? rosterRead::read
              : rosterRead::failed;
      snapshot.membersRead =
          request.channelMembers && snapshot.channelRosterRead == rosterRead::read;
      if (snapshot.channelRosterRead == rosterRead::failed) markFailed(snapshot);
      // The server roster is read even after a failed channel roster.
      if (request.serverRoster) {
        snapshot.serverRosterRead = buildServerRoster(*this, &snapshot.serverRoster,
                                                      request.userPerms, snapshot.connection)
                                        ? rosterRead::read
                                        : rosterRead::failed;
        if (snapshot.serverRosterRead == rosterRead::failed) markFailed(snapshot);
      }
    }
  }
  // A failure whose library gave no text at all leaves the pass's last
  // outcome in place, as the page has always shown it.
  if (!snapshot.connected && storage.failed && !storage.failure.text().empty()) {
    snapshot.connection.state = storage.failure.state;
    snapshot.connection.errorText.assign(storage.failure.errorText);
  }
}

}  // namespace Murmurel
