#include "teamspeak/clients/ts3/cq_view.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace Murmurel {

namespace {

// Marks a roster slot's source as made here, so it never matches one the
// TeamSpeak 2 builders made (whose last byte is always 0).
constexpr uint8_t kSourceMark = 0x33;
// How a roster was built, for playerRoster::keepIfBuiltFrom: from a
// ClientQuery view, the channel's or the server's (the builders of the
// other clients use other numbers).
constexpr uint32_t kBuiltChannel = 0x43510001;
constexpr uint32_t kBuiltServer = 0x43510002;

nameSource sourceOf(int32_t clid, uint32_t nameVersion) {
  nameSource source{};
  std::memcpy(source.data(), &clid, sizeof clid);
  std::memcpy(source.data() + sizeof clid, &nameVersion, sizeof nameVersion);
  source[source.size() - 1] = kSourceMark;
  return source;
}

void fillRoster(const cqView& view, bool channelOnly, uint32_t how, playerRoster& roster) {
  uint8_t built[sizeof view.serial];
  std::memcpy(built, &view.serial, sizeof built);
  if (roster.keepIfBuiltFrom(how, built, sizeof built)) return;
  roster.clear();
  for (std::size_t i = 0; i < view.everyoneCount; ++i) {
    const cqPerson& person = view.everyone[i];
    if (channelOnly && person.cid != view.myCid) continue;
    std::u16string* name = roster.appendFrom(person.clid, sourceOf(person.clid, person.nameVersion));
    if (name != nullptr) *name = person.name;
  }
  roster.builtFrom(how, built, sizeof built);
}

std::atomic<uint64_t> gViewSerial{1};

}  // namespace

uint64_t nextViewSerial() { return gViewSerial.fetch_add(1, std::memory_order_relaxed); }

void fillView(const cqSession& session, cqView& view) {
  const std::map<int32_t, cqClientInfo>& clients = session.clients();
  view.connected = true;
  view.rosterStart = session.rosterStart();
  view.serverNameKnown = session.serverNameKnown();
  view.serverName = session.serverName();
  view.channelName = session.channelName();
  view.myCid = session.myCid();
  view.myClid = session.myClid();
  view.ownName.clear();
  view.speaking = view.micMuted = view.speakerMuted = false;
  view.away = view.commander = view.recording = false;
  auto me = clients.find(session.myClid());
  if (me != clients.end()) {
    const cqClientInfo& own = me->second;
    view.ownName = own.nickname;
    view.speaking = own.talking;
    view.micMuted = own.inputMuted;
    view.speakerMuted = own.outputMuted;
    view.away = own.away;
    view.commander = own.commander;
    view.recording = own.recording;
  }
  // Slots are kept, names and all: a view no larger than before needs no
  // memory, and a name copied onto itself costs no allocation.
  view.everyoneCount = 0;
  for (const auto& [clid, client] : clients) {
    if (view.everyoneCount == view.everyone.size()) view.everyone.emplace_back();
    cqPerson& person = view.everyone[view.everyoneCount++];
    person.clid = clid;
    person.cid = client.cid;
    person.nameVersion = client.nameVersion;
    person.name = client.nickname;
    person.talking = client.talking;
    person.inputMuted = client.inputMuted;
    person.outputMuted = client.outputMuted;
    person.away = client.away;
  }
  // The user is known by client id, not by name. In order of arrival, as
  // TeamSpeak 2's library lists them; few speak at once.
  std::array<const cqClientInfo*, 256> talking;
  std::size_t count = 0;
  for (const auto& [clid, client] : clients) {
    if (client.talking && clid != session.myClid() && count < talking.size()) {
      talking[count++] = &client;
    }
  }
  std::sort(talking.begin(), talking.begin() + static_cast<std::ptrdiff_t>(count),
            [](const cqClientInfo* a, const cqClientInfo* b) { return a->arrival < b->arrival; });
  if (view.speakers.size() < count) view.speakers.resize(count);
  for (std::size_t i = 0; i < count; ++i) view.speakers[i] = talking[i]->nickname;
  view.speakerCount = count;
}

void fillSnapshot(const cqView& view, const voiceRequest& request, voiceSnapshot& snapshot) {
  snapshot.connection.set(view.connection);
  if (!view.connected) return;
  snapshot.connected = true;
  snapshot.rosterStart = view.rosterStart;
  snapshot.located = true;
  snapshot.serverNameKnown = view.serverNameKnown;
  snapshot.serverName.assign(view.serverName);
  snapshot.channelName.assign(view.channelName);
  if (!view.ownName.empty()) snapshot.ownName.assign(view.ownName);
  snapshot.speaking = view.speaking;
  snapshot.micMuted = view.micMuted;
  snapshot.speakerMuted = view.speakerMuted;
  snapshot.away = view.away;
  snapshot.commander = view.commander;
  snapshot.recording = view.recording;
  for (std::size_t i = 0; i < view.speakerCount; ++i) snapshot.speakers.append() = view.speakers[i];
  // ClientQuery has no privilege bits: the names carry no suffix.
  fillRoster(view, true, kBuiltChannel, snapshot.channelRoster);
  snapshot.channelRosterRead = rosterRead::read;
  if (request.channelMembers) {
    for (std::size_t i = 0; i < view.everyoneCount; ++i) {
      const cqPerson& person = view.everyone[i];
      if (person.cid != view.myCid) continue;
      channelMember& member = snapshot.members.append();
      member.id = person.clid;
      member.name.assign(person.name);
      member.self = person.clid == view.myClid;
      member.speaking = person.talking;
      member.micMuted = person.inputMuted;
      member.speakerMuted = person.outputMuted;
      member.away = person.away;
    }
    snapshot.membersRead = true;
  }
  if (request.serverRoster) {
    fillRoster(view, false, kBuiltServer, snapshot.serverRoster);
    snapshot.serverRosterRead = rosterRead::read;
  }
}

void fillFromSession(const cqSession& session, const voiceRequest& request,
                     voiceSnapshot& snapshot) {
  cqView view;
  fillView(session, view);
  view.connection = connectionState::connected;
  view.serial = nextViewSerial();
  fillSnapshot(view, request, snapshot);
}

}  // namespace Murmurel
