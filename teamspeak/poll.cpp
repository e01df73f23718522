#include "teamspeak/poll.h"

#include <array>
#include <memory>
#include <string>

#include "teamspeak/aging_users.h"
#include "teamspeak/diff_rosters.h"
#include "teamspeak/remote.h"
#include "teamspeak/remote_records.h"
#include "teamspeak/roster_builders.h"

namespace Murmurel {
namespace {

// " (N)", as the page shows player counts.
void appendCount(std::u16string& line, std::size_t count) {
  line += u" (";
  for (char digit : std::to_string(count)) line += static_cast<char16_t>(digit);
  line += u')';
}

// Later rules win: commander, then recording, then the mute states, then
// away.
void applyStatusFlags(int32_t flags, std::u16string& status) {
  if (flags & kFlagChannelCommander) status = u"Channel Commander";
  if (flags & kFlagRecording) status = u"Recording";
  const bool mic = (flags & kFlagMicMuted) != 0;
  const bool output = (flags & kFlagOutputMuted) != 0;
  if (mic && output) {
    status = u"Mic/Output Muted";
  } else if (mic) {
    status = u"Mic Muted";
  } else if (output) {
    status = u"Output Muted";
  }
  if (flags & kFlagAway) status = u"Away";
}

// A failed call turns the poll not connected. The text of the last failed
// call is kept: a later call that succeeds would otherwise leave
// "Connected" as the reason shown in the not-connected view.
void markFailed(tsDisplayInfo& info, std::u16string& failure) {
  failure = info.connectionText;
  info.connected = false;
}

// The user query: status, channel, own name. Returns false when it failed.
bool readUser(tsLink& link, tsDisplayInfo& info, int32_t& channelId) {
  userInfoBuffer buffer{};
  if (!link.checkResult(tsrGetUserInfo(buffer), info.connectionText)) {
    return false;
  }
  const tsUserInfoRecord user = decodeUserInfo(buffer);
  info.statusLine = u"Connected";
  serverInfoBuffer server{};
  if (link.queryServerInfo(server, info.connectionText)) {
    info.statusLine = decodeServerName(server);
  }
  info.channelLine += user.channel.channelName;
  // A channel of another name: the previous snapshot is of somewhere else.
  if (user.channel.channelName != lastChannelName()) {
    link.rotateRosters(true, false);
  }
  lastChannelName() = user.channel.channelName;
  info.ownName = user.player.nickname;
  applyStatusFlags(user.player.playerFlags, info.statusLine);
  channelId = user.channel.channelId;
  return true;
}

// Refreshes every speaker but the user; the user's own speaking shows in
// the status line instead. A speaker whose record cannot be read (gone
// since the speakers answer) makes the poll not connected, but the others
// are still looked at.
void readSpeakers(const std::array<int32_t, kRemoteCapacity>& ids,
                  int32_t count, tsLink& link, tsDisplayInfo& info,
                  std::u16string& failure) {
  for (int32_t i = 0; i < count; ++i) {
    playerRecordBuffer buffer{};
    if (!link.checkResult(
            tsrGetPlayerInfoByID(ids[static_cast<std::size_t>(i)], buffer),
            info.connectionText)) {
      markFailed(info, failure);
      continue;
    }
    tsPlayerRecord player = decodePlayerRecord(buffer.data());
    if (player.nickname != info.ownName) {
      refreshAgingUser(std::move(player.nickname), *info.speakers);
    } else {
      info.speakerCount -= 1;
      info.statusLine = u"Speaking";
    }
  }
}

void readChannel(tsLink& link, int32_t channelId, tsDisplayInfo& info,
                 std::u16string& failure) {
  link.curChannelRoster = std::make_unique<playerRoster>();
  if (!buildChannelRoster(link, channelId, link.curChannelRoster.get(),
                          info.connectionText)) {
    markFailed(info, failure);
    return;
  }
  appendCount(info.channelLine, link.curChannelRoster->count());
  if (!link.prevChannelRoster) return;
  diffRosters(*link.curChannelRoster, link.prevChannelRoster.get(),
              *info.channelEvents, true);
  if (!info.channelEvents->empty()) {
    info.eventsLine = formatAgingUsers(*info.channelEvents, true, false, false);
  }
}

void readServer(tsLink& link, tsDisplayInfo& info, std::u16string& failure) {
  link.curServerRoster = std::make_unique<playerRoster>();
  if (!buildServerRoster(link, link.curServerRoster.get(),
                         info.connectionText)) {
    markFailed(info, failure);
    return;
  }
  appendCount(info.statusLine, link.curServerRoster->count());
  if (!link.prevServerRoster) return;
  diffRosters(*link.curServerRoster, link.prevServerRoster.get(),
              *info.serverEvents, true);
  if (!info.serverEvents->empty()) {
    if (!info.eventsLine.empty()) info.eventsLine += u", ";
    info.eventsLine += formatAgingUsers(*info.serverEvents, true, false, true);
  }
}

// Everything after the speakers query; returns with connected false when
// the rest of the record must be cleared.
void queryConnected(tsLink& link, tsDisplayInfo& info,
                    const std::array<int32_t, kRemoteCapacity>& ids,
                    int32_t count, bool trackServer, std::u16string& failure) {
  info.connected = true;
  info.speakerCount = count;

  int32_t channelId = 0;
  if (!readUser(link, info, channelId)) markFailed(info, failure);

  readSpeakers(ids, count, link, info, failure);
  if (!info.speakers->empty()) {
    info.speakersLine =
        formatAgingUsers(*info.speakers, link.settings.showAgedSpeakers, true,
                         false);
  }
  if (!info.connected) return;

  readChannel(link, channelId, info, failure);
  // The server roster is built even after a failed channel roster.
  if (trackServer) readServer(link, info, failure);
}

}  // namespace

std::u16string& lastChannelName() {
  static std::u16string name;
  return name;
}

void poll(tsLink& link, tsDisplayInfo& info) {
  info.connected = false;
  info.speakerCount = 0;
  info.channelLine.clear();
  info.connectionText.clear();
  info.speakersLine.clear();
  info.eventsLine.clear();
  info.statusLine.clear();

  // Read once: the configure callback may change it while the poll runs.
  const bool trackServer = link.settings.trackServerUsers;
  // Ageing happens in every poll, whatever TeamSpeak answers.
  expireAgingUsers(*info.speakers, kSpeakerAgeLimit);
  expireAgingUsers(*info.channelEvents, kEventAgeLimit);
  if (trackServer) expireAgingUsers(*info.serverEvents, kEventAgeLimit);

  std::array<int32_t, kRemoteCapacity> ids{};
  int32_t count = kRemoteCapacity;
  std::u16string failure;
  if (link.checkResult(tsrGetSpeakers(ids.data(), &count),
                       info.connectionText)) {
    queryConnected(link, info, ids, clampCount(count, kRemoteCapacity),
                   trackServer, failure);
  }

  if (!info.connected) {
    if (!failure.empty()) info.connectionText = failure;
    info.speakerCount = 0;
    info.channelLine.clear();
    info.speakersLine.clear();
    info.eventsLine.clear();
  }
  // The rosters this poll built become the previous ones; where it built
  // none, the previous one goes.
  link.rotateRosters(true, true);
}

}  // namespace Murmurel
