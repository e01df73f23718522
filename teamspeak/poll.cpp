#include "teamspeak/poll.h"

#include <array>
#include <memory>
#include <string>

#include "teamspeak/aging_users.h"
#include "teamspeak/diff_rosters.h"
#include "teamspeak/same_text.h"
#include "teamspeak/voice_client.h"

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
// The speakers, by the same reasoning: an entry of line 3 takes at least
// two ("", ", "), so one past 128 would start beyond the line's end.
constexpr std::size_t kSpeakersKept = (kVisibleLineLength + 1) / 2;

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
// away; the user's own speaking over all of them.
void composeStatus(const voiceSnapshot& snapshot, std::u16string& status) {
  if (snapshot.serverNameKnown) {
    status = snapshot.serverName;
  } else {
    status = u"Connected";
  }
  if (snapshot.commander) status = u"Channel Commander";
  if (snapshot.recording) status = u"Recording";
  if (snapshot.micMuted && snapshot.speakerMuted) {
    status = u"Mic/Output Muted";
  } else if (snapshot.micMuted) {
    status = u"Mic Muted";
  } else if (snapshot.speakerMuted) {
    status = u"Output Muted";
  }
  if (snapshot.away) status = u"Away";
  if (snapshot.speaking) status = u"Speaking";
}

// What differs between the channel roster and the server roster.
struct rosterSide {
  tsLink::rosterSide side;
  std::unique_ptr<playerRoster> tsLink::*previous;
  rosterRead voiceSnapshot::*read;
  playerRoster voiceSnapshot::*current;
  agingUserList* tsDisplayInfo::*events;
  std::size_t eventsKept;
  agingFormat format;
  // The line that gets the roster's count.
  std::u16string tsDisplayInfo::*countLine;
};

constexpr rosterSide kChannelSide{
    tsLink::rosterSide::channel,   &tsLink::prevChannelRoster,    &voiceSnapshot::channelRosterRead,
    &voiceSnapshot::channelRoster, &tsDisplayInfo::channelEvents, kChannelEventsKept,
    kChannelEventsFormat,          &tsDisplayInfo::channelLine};
constexpr rosterSide kServerSide{
    tsLink::rosterSide::server,   &tsLink::prevServerRoster,    &voiceSnapshot::serverRosterRead,
    &voiceSnapshot::serverRoster, &tsDisplayInfo::serverEvents, kServerEventsKept,
    kServerEventsFormat,          &tsDisplayInfo::statusLine};

// A roster read in this pass: its count goes to its line and, when the
// previous pass left one, the difference turns into events, appended to
// line 4 (after ", " when the line already holds some) only as far as the
// line is shown. Then it becomes the previous roster.
void readRoster(const rosterSide& side, tsLink& link, tsDisplayInfo& info) {
  const voiceSnapshot& snapshot = link.snapshot;
  if (snapshot.*side.read == rosterRead::read) {
    const playerRoster& current = snapshot.*side.current;
    appendCount(info.*side.countLine, current.count());
    playerRoster* previous = (link.*side.previous).get();
    if (previous != nullptr) {
      agingUserList& events = *(info.*side.events);
      diffRosters(current, previous, events);
      events.keepFirst(side.eventsKept);
      if (!events.empty()) {
        if (!info.eventsLine.empty()) info.eventsLine += u", ";
        appendAgingUsers(events, side.format, info.eventsLine, kVisibleLineLength);
      }
    }
  }
  link.handOnRoster(side.side);
}

}  // namespace

void poll(tsLink& link, tsDisplayInfo& info) {
  info.connected = false;
  info.speakerCount = 0;
  info.channelLine.clear();
  info.connectionText.clear();
  info.speakersLine.clear();
  info.eventsLine.clear();
  info.statusLine.clear();

  // Read once: the configure callback may change them while the poll runs.
  const bool trackServer = link.settings.trackServerUsers;
  voiceRequest request;
  request.serverRoster = trackServer;
  request.userPerms = link.settings.showUserPerms;
  request.channelMembers = link.channelMembersWanted;
  // Ageing happens in every poll, whatever the client answers.
  expireAgingUsers(*info.speakers, kSpeakerAgeLimit);
  expireAgingUsers(*info.channelEvents, kEventAgeLimit);
  if (trackServer) expireAgingUsers(*info.serverEvents, kEventAgeLimit);

  voiceSnapshot& snapshot = link.snapshot;
  snapshot.beginPass();
  link.client().fill(request, snapshot);
  if (snapshot.membersRead) snapshot.members.sortByName();

  // A new session, a reconnect or another server tab: its first rosters are
  // where it starts, not joins, and nobody left because the old one ended;
  // the events of the session before are not brought back on line 4.
  if (snapshot.rosterStart != link.rosterStartSeen) {
    link.rosterStartSeen = snapshot.rosterStart;
    link.dropRoster(tsLink::rosterSide::channel);
    link.dropRoster(tsLink::rosterSide::server);
    info.channelEvents->keepFirst(0);
    info.serverEvents->keepFirst(0);
  }

  if (snapshot.located) {
    // A channel of another name: the previous roster is of somewhere else.
    if (!sameText(snapshot.channelName, link.lastChannelName)) {
      link.dropRoster(tsLink::rosterSide::channel);
    }
    link.lastChannelName = snapshot.channelName;
    info.ownName = snapshot.ownName;
  }
  info.connected = snapshot.connected;
  info.connection = snapshot.connection.state;
  info.connectionText.assign(snapshot.connection.text());
  if (info.connected) {
    composeStatus(snapshot, info.statusLine);
    info.channelLine = snapshot.channelName;
    info.speakerCount = static_cast<int32_t>(snapshot.speakers.size());
  }

  // Every speaker refreshed, the last one standing first.
  for (const std::u16string& name : snapshot.speakers) refreshAgingUser(name, *info.speakers);
  info.speakers->keepFirst(kSpeakersKept);
  if (info.connected && !info.speakers->empty()) {
    appendAgingUsers(*info.speakers, speakersFormat(link.settings.showAgedSpeakers),
                     info.speakersLine, kVisibleLineLength);
  }

  readRoster(kChannelSide, link, info);
  // The server pair is left as it is while the server is not tracked.
  if (trackServer) readRoster(kServerSide, link, info);
  if (info.connected && !snapshot.notice.empty()) {
    info.eventsLine.insert(0, info.eventsLine.empty() ? u"" : u", ");
    info.eventsLine.insert(0, snapshot.notice);
    if (info.eventsLine.size() > kVisibleLineLength) info.eventsLine.resize(kVisibleLineLength);
  }

  if (!info.connected) {
    info.speakerCount = 0;
    info.statusLine.clear();
    info.channelLine.clear();
    info.speakersLine.clear();
    info.eventsLine.clear();
  }
}

}  // namespace Murmurel
