#include "teamspeak/poll.h"

#include <array>
#include <memory>
#include <string>

#include "teamspeak/aging_users.h"
#include "teamspeak/diff_rosters.h"
#include "teamspeak/remote.h"
#include "teamspeak/remote_records.h"
#include "teamspeak/roster_builders.h"
#include "teamspeak/same_text.h"
#include "teamspeak/user_perms.h"

namespace Murmurel {
namespace {

// Entries an event list keeps. Line 4 shows its first 255 characters; each
// entry takes at least three (a marker, no name, ", "), in the server list
// five ("<", ">" too), and those of the server list stand after those of
// the channel list. An entry past these counts starts beyond the line's
// end, and stays there: the entries in front of it are younger or as old,
// so they outlive it, and a refresh puts an entry at the front whether it
// was still listed or not.
constexpr std::size_t kChannelEventsKept = (kVisibleLineLength + 2) / 3;
constexpr std::size_t kServerEventsKept = (kVisibleLineLength + 4) / 5;

// " (N)", as the page shows player counts.
void appendCount(std::u16string& line, std::size_t count) {
  char16_t digits[20];
  std::size_t length = 0;
  do {
    digits[length++] = static_cast<char16_t>(u'0' + count % 10);
    count /= 10;
  } while (count != 0);
  line += u" (";
  while (length > 0) line += digits[--length];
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
  const uint8_t* player = buffer.data();
  const uint8_t* channel = buffer.data() + kPlayerRecordSize;
  info.statusLine = u"Connected";
  serverInfoBuffer server{};
  if (link.queryServerInfo(server, info.connectionText)) {
    decodeNameInto(server.data(), info.statusLine);
  }
  std::u16string& channelName = link.storage.channelName;
  decodeNameInto(channel + kChannelNameAt, channelName);
  info.channelLine += channelName;
  // A channel of another name: the previous snapshot is of somewhere else.
  if (!sameText(channelName, lastChannelName())) {
    link.rotateRosters(tsLink::rosterPairs::channelOnly);
  }
  lastChannelName() = channelName;
  decodeNameInto(player + kNicknameAt, info.ownName);
  info.ownFlags = readInt32(player + kPlayerFlagsAt);
  applyStatusFlags(info.ownFlags, info.statusLine);
  channelId = readInt32(channel + kChannelIdAt);
  return true;
}

// Refreshes every speaker but the user; the user's own speaking shows in
// the status line instead. A speaker whose record cannot be read (gone
// since the speakers answer) makes the poll not connected, but the others
// are still looked at.
void readSpeakers(const std::array<int32_t, kRemoteCapacity>& ids, int32_t count, tsLink& link,
                  tsDisplayInfo& info, std::u16string& failure) {
  std::u16string& nickname = link.storage.nickname;
  for (int32_t i = 0; i < count; ++i) {
    playerRecordBuffer buffer{};
    if (!link.checkResult(tsrGetPlayerInfoByID(ids[static_cast<std::size_t>(i)], buffer),
                          info.connectionText)) {
      markFailed(info, failure);
      continue;
    }
    decodeNameInto(buffer.data() + kNicknameAt, nickname);
    if (!sameText(nickname, info.ownName)) {
      refreshAgingUser(nickname, *info.speakers);
    } else {
      info.speakerCount -= 1;
      info.statusLine = u"Speaking";
    }
  }
}

// What differs between the channel roster and the server roster.
struct rosterSide {
  std::unique_ptr<playerRoster> tsLink::*current;
  std::unique_ptr<playerRoster> tsLink::*previous;
  std::unique_ptr<playerRoster> (tsLink::*take)();
  bool (*build)(tsLink&, int32_t channelId, playerRoster*, std::u16string& text);
  agingUserList* tsDisplayInfo::*events;
  std::size_t eventsKept;
  agingFormat format;
  // The line that gets the roster's count.
  std::u16string tsDisplayInfo::*countLine;
};

constexpr rosterSide kChannelSide{
    &tsLink::curChannelRoster,
    &tsLink::prevChannelRoster,
    &tsLink::takeChannelRoster,
    [](tsLink& link, int32_t channelId, playerRoster* roster, std::u16string& text) {
      return buildChannelRoster(link, channelId, roster, text);
    },
    &tsDisplayInfo::channelEvents,
    kChannelEventsKept,
    kChannelEventsFormat,
    &tsDisplayInfo::channelLine};
constexpr rosterSide kServerSide{
    &tsLink::curServerRoster,
    &tsLink::prevServerRoster,
    &tsLink::takeServerRoster,
    [](tsLink& link, int32_t, playerRoster* roster, std::u16string& text) {
      return buildServerRoster(link, roster, text);
    },
    &tsDisplayInfo::serverEvents,
    kServerEventsKept,
    kServerEventsFormat,
    &tsDisplayInfo::statusLine};

// Builds this poll's roster of one side, appends its count, and, when the
// previous poll left one, turns the difference into events and appends
// them to line 4 (after ", " when the line already holds some), written
// only as far as the line is shown.
void readRoster(const rosterSide& side, tsLink& link, int32_t channelId, tsDisplayInfo& info,
                std::u16string& failure) {
  std::unique_ptr<playerRoster>& current = link.*side.current;
  current = (link.*side.take)();
  if (!side.build(link, channelId, current.get(), info.connectionText)) {
    markFailed(info, failure);
    return;
  }
  appendCount(info.*side.countLine, current->count());
  playerRoster* previous = (link.*side.previous).get();
  if (previous == nullptr) return;
  agingUserList& events = *(info.*side.events);
  diffRosters(*current, previous, events);
  events.keepFirst(side.eventsKept);
  if (events.empty()) return;
  if (!info.eventsLine.empty()) info.eventsLine += u", ";
  appendAgingUsers(events, side.format, info.eventsLine, kVisibleLineLength);
}

// Everything after the speakers query; returns with connected false when
// the rest of the record must be cleared.
void queryConnected(tsLink& link, tsDisplayInfo& info,
                    const std::array<int32_t, kRemoteCapacity>& ids, int32_t count,
                    bool trackServer, std::u16string& failure) {
  info.connected = true;
  info.speakerCount = count;

  int32_t channelId = 0;
  if (!readUser(link, info, channelId)) markFailed(info, failure);

  readSpeakers(ids, count, link, info, failure);
  if (!info.speakers->empty()) {
    appendAgingUsers(*info.speakers, speakersFormat(link.settings.showAgedSpeakers),
                     info.speakersLine, kVisibleLineLength);
  }
  if (!info.connected) return;

  readRoster(kChannelSide, link, channelId, info, failure);
  // The server roster is built even after a failed channel roster.
  if (trackServer) readRoster(kServerSide, link, channelId, info, failure);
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
  // Kept in the link's storage: a failure's text is the library's, of any
  // length.
  std::u16string& failure = link.storage.failure;
  failure.clear();
  if (link.checkResult(tsrGetSpeakers(ids.data(), &count), info.connectionText)) {
    queryConnected(link, info, ids, clampCount(count, kRemoteCapacity), trackServer, failure);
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
  link.rotateRosters(tsLink::rosterPairs::channelAndServer);
}

}  // namespace Murmurel
