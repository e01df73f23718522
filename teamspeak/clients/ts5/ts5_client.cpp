#include "teamspeak/clients/ts5/ts5_client.h"

#include <limits>

#include "platform/clock.h"
#include "platform/text.h"
#include "settings/remote_apps_settings.h"
#include "settings/version.h"

namespace Murmurel {

namespace {

void toUtf16(const std::string& utf8, std::u16string& out) { out = platform::Utf8ToUtf16(utf8); }

int32_t rosterId(int64_t id) {
  if (id > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (id < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(id);
}

}  // namespace

std::string registryRemoteAppsKeys::load() { return loadRemoteAppsKey(); }

void registryRemoteAppsKeys::store(const std::string& key) { storeRemoteAppsKey(key); }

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

void ts5Client::convertView() {
  toUtf16(view_.serverName, serverName_);
  toUtf16(view_.channelName, channelName_);
  toUtf16(view_.nickname, nickname_);
  auto convert = [](const std::vector<remotePerson>& from, std::vector<person>& to) {
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
      to[i].id = rosterId(from[i].id);
      toUtf16(from[i].name, to[i].name);
      to[i].talking = from[i].talking;
    }
  };
  convert(view_.channelPeople, channel_);
  convert(view_.serverPeople, server_);
  convert(view_.speakers, speakers_);
  if (view_.noticeSerial != noticeSerial_) {
    noticeSerial_ = view_.noticeSerial;
    toUtf16(view_.notice, notice_);
    noticeSince_ = platform::TickCount();
    noticeShowing_ = true;
  }
}

void ts5Client::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  if (connection_.takeView(view_)) convertView();
  if (noticeShowing_ && platform::TickCount() - noticeSince_ >= kRemoteNoticeShowMs) {
    noticeShowing_ = false;
  }
  snapshot.connection.set(view_.connection);
  if (!view_.connected) return;
  snapshot.connected = true;
  snapshot.located = true;
  snapshot.serverNameKnown = true;
  snapshot.serverName.assign(serverName_);
  snapshot.channelName.assign(channelName_);
  snapshot.ownName.assign(nickname_);
  snapshot.speaking = view_.speaking;
  snapshot.micMuted = view_.inputMuted;
  snapshot.speakerMuted = view_.outputMuted;
  snapshot.away = view_.away;
  snapshot.commander = view_.commander;
  snapshot.recording = view_.recording;
  // Remote Apps tells no privileges: names go without a suffix, whatever
  // request.userPerms asks.
  for (const person& p : channel_) snapshot.channelRoster.append(p.id).assign(p.name);
  snapshot.channelRosterRead = rosterRead::read;
  if (request.serverRoster) {
    for (const person& p : server_) snapshot.serverRoster.append(p.id).assign(p.name);
    snapshot.serverRosterRead = rosterRead::read;
  }
  for (const person& p : speakers_) snapshot.speakers.append().assign(p.name);
  if (noticeShowing_) snapshot.notice.assign(notice_);
}

}  // namespace Murmurel
