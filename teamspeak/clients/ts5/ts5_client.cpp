#include "teamspeak/clients/ts5/ts5_client.h"

#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/text.h"
#include "settings/remote_apps_settings.h"
#include "settings/version.h"

namespace Murmurel {

namespace {

// Clamps instead of cutting bits off: 4294967297 would otherwise become 1 and pass for another
// client. Ids beyond the range share the limit value, so they are no longer distinct.
int32_t rosterId(int64_t id) {
  if (id > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (id < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(id);
}

}  // namespace

std::string registryRemoteAppsKeys::load() { return loadRemoteAppsKey(); }

bool registryRemoteAppsKeys::store(const std::string& key) { return storeRemoteAppsKey(key); }

remoteAppsOptions ts5Client::defaultOptions(uint32_t port) {
  remoteAppsOptions options;
  options.port = static_cast<uint16_t>(port);
  options.version = platform::Utf16ToUtf8(kVersionString);
  return options;
}

ts5Client::ts5Client(remoteAppsOptions options, remoteAppsKeyStore* keys)
    : ownKeys_(keys == nullptr ? std::make_unique<registryRemoteAppsKeys>() : nullptr),
      connection_(std::move(options), keys != nullptr ? *keys : *ownKeys_) {
  connection_.start();
}

ts5Client::~ts5Client() { connection_.stop(); }

namespace {

// How a roster was built, for playerRoster::keepIfBuiltFrom: from a
// Remote Apps view, the channel's or the server's (the other clients'
// builders use other numbers).
constexpr uint32_t kBuiltChannel = 0x52410001;
constexpr uint32_t kBuiltServer = 0x52410002;
// Marks a roster slot's source as made here.
constexpr uint8_t kSourceMark = 0x35;

nameSource sourceOf(const remotePerson& person) {
  nameSource source{};
  std::memcpy(source.data(), &person.id, sizeof person.id);
  std::memcpy(source.data() + sizeof person.id, &person.nameVersion, sizeof person.nameVersion);
  source[source.size() - 1] = kSourceMark;
  return source;
}

// Made again only from a view other than the one the roster holds; a slot
// whose person kept the name keeps it, so a talk change copies no name.
void fillRoster(const std::vector<remotePerson>& people, uint64_t serial, uint32_t how,
                playerRoster& roster) {
  uint8_t built[sizeof serial];
  std::memcpy(built, &serial, sizeof built);
  if (roster.keepIfBuiltFrom(how, built, sizeof built)) return;
  roster.clear();
  for (const remotePerson& person : people) {
    std::u16string* name = roster.appendFrom(rosterId(person.id), sourceOf(person));
    if (name != nullptr) *name = person.pageName;
  }
  roster.builtFrom(how, built, sizeof built);
}

}  // namespace

void ts5Client::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  if (connection_.takeView(view_) && view_.noticeSerial != noticeSerial_) {
    noticeSerial_ = view_.noticeSerial;
    noticeSince_ = platform::TickCount();
    noticeShowing_ = true;
  }
  if (noticeShowing_ && platform::TickCount() - noticeSince_ >= kRemoteNoticeShowMs) {
    noticeShowing_ = false;
  }
  snapshot.connection.set(view_.connection);
  if (!view_.connected) return;
  snapshot.rosterStart = view_.rosterStart;
  snapshot.connected = true;
  snapshot.located = true;
  // A tab whose name nothing gave yet shows "Connected", never an empty line.
  snapshot.serverNameKnown = !view_.pageServerName.empty();
  snapshot.serverName.assign(view_.pageServerName);
  snapshot.channelName.assign(view_.pageChannelName);
  snapshot.ownName.assign(view_.pageNickname);
  snapshot.speaking = view_.speaking;
  snapshot.micMuted = view_.inputMuted;
  snapshot.speakerMuted = view_.outputMuted;
  snapshot.away = view_.away;
  snapshot.commander = view_.commander;
  snapshot.recording = view_.recording;
  // Remote Apps tells no privileges: names go without a suffix, whatever
  // request.userPerms asks.
  fillRoster(view_.channelPeople, view_.serial, kBuiltChannel, snapshot.channelRoster);
  snapshot.channelRosterRead = rosterRead::read;
  if (request.channelMembers) {
    for (const remotePerson& person : view_.channelPeople) {
      channelMember& member = snapshot.members.append();
      member.id = rosterId(person.id);
      member.name.assign(person.pageName);
      member.self = person.id == view_.ownId;
      member.speaking = person.talking;
      member.micMuted = person.inputMuted;
      member.speakerMuted = person.outputMuted;
      member.away = person.away;
    }
    snapshot.membersRead = true;
  }
  if (request.serverRoster) {
    fillRoster(view_.serverPeople, view_.serial, kBuiltServer, snapshot.serverRoster);
    snapshot.serverRosterRead = rosterRead::read;
  }
  for (const remotePerson& p : view_.speakers) snapshot.speakers.append().assign(p.pageName);
  if (noticeShowing_) snapshot.notice.assign(view_.pageNotice);
}

}  // namespace Murmurel
