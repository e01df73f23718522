#include "sim/remoteapps/remote_apps_face.h"

#include <algorithm>

#include "platform/random.h"
#include "platform/text.h"
#include "teamspeak/clients/ts2/player_flags.h"
#include "websocket/base64.h"
#include "websocket/handshake.h"

namespace Murmurel::sim {

namespace {

// Where the unknown events say they come from.
constexpr int kTabId = 1;

bool flagOfValue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  return value.is_number_integer() && value.get<int64_t>() != 0;
}

bool has(int32_t flags, int32_t bit) { return (flags & bit) != 0; }

std::string newKey() {
  uint8_t bytes[16];
  if (!platform::SecureRandomBytes(bytes, sizeof bytes)) return "fixed-key-without-randomness";
  static const char kDigits[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) key += '-';
    key += kDigits[bytes[i] >> 4];
    key += kDigits[bytes[i] & 15];
  }
  return key;
}

}  // namespace

std::string worldNameAsUtf8(const std::string& raw) {
  return platform::Utf16ToUtf8(platform::AnsiToUtf16(raw));
}

remoteAppsFace::remoteAppsFace(simWorldRunner& world, remoteAppsConfig& config)
    : world_(world), config_(config) {}

worldView remoteAppsFace::take() const { return viewOf(world_, worldNameAsUtf8); }

nlohmann::json remoteAppsFace::id(int64_t value) const {
  return config_.style == valueStyle::strings ? json(std::to_string(value)) : json(value);
}

nlohmann::json remoteAppsFace::channelId(int64_t value) const {
  return config_.style == valueStyle::numbers ? json(value) : json(std::to_string(value));
}

nlohmann::json remoteAppsFace::flag(bool value) const {
  return config_.style == valueStyle::strings ? json(value ? 1 : 0) : json(value);
}

nlohmann::json remoteAppsFace::propertiesJson(const viewClient& client, const viewClient* before,
                                              bool own, bool inFront) const {
  if (before == nullptr && !config_.faults.sparseFields) return wholeProperties(client, !own || inFront);
  json properties = json::object();
  auto put = [&](const char* name, bool now, bool then) {
    if (before == nullptr || now != then) properties[name] = flag(now);
  };
  if (before == nullptr || client.name != before->name) properties["nickname"] = client.name;
  int32_t was = before != nullptr ? before->flags : 0;
  put("inputMuted", has(client.flags, kFlagMicMuted), has(was, kFlagMicMuted));
  put("outputMuted", has(client.flags, kFlagOutputMuted), has(was, kFlagOutputMuted));
  put("away", has(client.flags, kFlagAway), has(was, kFlagAway));
  put("isChannelCommander", has(client.flags, kFlagChannelCommander),
      has(was, kFlagChannelCommander));
  put("isRecording", has(client.flags, kFlagRecording), has(was, kFlagRecording));
  if (before == nullptr) properties["flagTalking"] = flag(client.talking);
  return properties;
}

// The set a client sends, some 60 fields (the JSON object keeps them in
// alphabetical order): some numbers as strings, some JSON documents inside
// strings.
nlohmann::json remoteAppsFace::wholeProperties(const viewClient& client, bool inputHardware) const {
  const int64_t database = int64_t{client.id} + 100;
  json p = json::object();
  p["away"] = flag(has(client.flags, kFlagAway));
  p["awayMessage"] = "";
  p["badges"] = "Overlay=0";
  p["channelGroupId"] = "8";
  p["channelGroupInheritedChannelId"] = std::to_string(client.channelId);
  p["country"] = "";
  p["created"] = 1600000000 + database;
  p["databaseId"] = std::to_string(database);
  p["defaultChannel"] = "";
  p["defaultToken"] = "";
  p["description"] = "";
  p["estimatedLocation"] = "";
  p["flagAvatar"] = "";
  p["flagTalking"] = flag(client.talking);
  p["iconId"] = "0";
  p["idleTime"] = 0;
  p["inputDeactivated"] = flag(false);
  p["inputHardware"] = flag(inputHardware);
  p["inputMuted"] = flag(has(client.flags, kFlagMicMuted));
  p["integrations"] = "[]";
  p["isChannelCommander"] = flag(has(client.flags, kFlagChannelCommander));
  p["isMuted"] = flag(false);
  p["isPrioritySpeaker"] = flag(false);
  p["isRecording"] = flag(has(client.flags, kFlagRecording));
  p["isTalker"] = flag(false);
  p["lastConnected"] = 1700000000 + database;
  p["loginName"] = "";
  p["metaData"] = "";
  p["monthBytesDownloaded"] = 0;
  p["monthBytesUploaded"] = 0;
  p["myteamspeakAvatar"] = "{\"url\":\"\"}";
  p["myteamspeakId"] = "";
  p["neededServerQueryViewPower"] = 75;
  p["nickname"] = client.name;
  p["nicknamePhonetic"] = "";
  p["outputHardware"] = flag(true);
  p["outputMuted"] = flag(has(client.flags, kFlagOutputMuted));
  p["outputOnlyMuted"] = flag(false);
  p["permissionHints"] = 0;
  p["platform"] = "Windows";
  p["securityHash"] = "";
  p["serverGroups"] = "8";
  p["signedBadges"] = "";
  p["talkPower"] = 0;
  p["talkRequest"] = flag(false);
  p["talkRequestMsg"] = "";
  p["totalBytesDownloaded"] = 0;
  p["totalBytesUploaded"] = 0;
  p["totalConnections"] = 12;
  p["type"] = 0;
  p["uniqueIdentifier"] = "simUid" + std::to_string(static_cast<uint32_t>(client.id)) + "Xw=";
  p["unreadMessages"] = 0;
  p["userTag"] = "";
  p["variables"] = "{\"sim\":true}";
  p["version"] = "{\"build\":1714037471,\"platform\":\"Windows\",\"version\":\"6.0.0\"}";
  p["volumeModificator"] = 0;
  return p;
}

nlohmann::json remoteAppsFace::channelsJson(const tabView& tab) const {
  json roots = json::array();
  json subs = json::object();
  // In the order of their ids, as the map this replaced kept them.
  std::vector<const viewChannel*> channels;
  for (const viewChannel& c : tab.channels) channels.push_back(&c);
  std::sort(channels.begin(), channels.end(),
            [](const viewChannel* a, const viewChannel* b) { return a->id < b->id; });
  for (const viewChannel* channel : channels) {
    json entry = {{"id", channelId(channel->id)}, {"parentId", channelId(channel->parentId)},
                  {"properties", {{"name", channel->name}}}};
    if (!config_.faults.sparseFields) entry["order"] = id(0);
    if (channel->parentId == 0) {
      roots.push_back(std::move(entry));
    } else {
      subs[std::to_string(channel->parentId)].push_back(std::move(entry));
    }
  }
  return {{"rootChannels", roots}, {"subChannels", subs}};
}

nlohmann::json remoteAppsFace::connectionJson(int32_t tab, const tabView& view) const {
  json entry = {{"id", id(tab)}, {"status", view.connected ? 4 : 0}};
  if (!view.connected) return entry;
  entry["clientId"] = id(view.userId);
  entry["properties"] = {{"name", view.serverName}};
  entry["channelInfos"] = channelsJson(view);
  json clients = json::array();
  for (const viewClient& client : view.clients) {
    const bool own = client.id == view.userId;
    clients.push_back({{"id", id(client.id)},
                       {"channelId", channelId(client.channelId)},
                       {"properties", propertiesJson(client, nullptr, own, tab == front_)}});
  }
  // Filler in a channel of its own, far from the user.
  for (size_t i = 0; i < config_.faults.extraClients; ++i) {
    viewClient filler;
    filler.channelId = 999999;
    filler.name = "Filler " + std::to_string(i);
    clients.push_back({{"id", id(static_cast<int64_t>(1000000 + i))},
                       {"channelId", channelId(filler.channelId)},
                       {"properties", propertiesJson(filler, nullptr, false, false)}});
  }
  entry["clientInfos"] = std::move(clients);
  return entry;
}

void remoteAppsFace::send(const json& message) {
  if (config_.faults.pingBetween) {
    ws::writeFrame(outgoing_, ws::opcode::ping, "between", nullptr);
  }
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  size_t piece = config_.faults.fragmentFrames;
  if (piece == 0 || text.size() <= piece) {
    ws::writeFrame(outgoing_, ws::opcode::text, text, nullptr);
    return;
  }
  for (size_t at = 0; at < text.size(); at += piece) {
    bool last = at + piece >= text.size();
    ws::writeFrame(outgoing_, at == 0 ? ws::opcode::text : ws::opcode::continuation,
                   std::string_view(text).substr(at, piece), nullptr, last);
    // A control frame may stand between the pieces of a message.
    if (!last && config_.faults.pingBetween) {
      ws::writeFrame(outgoing_, ws::opcode::ping, "inside", nullptr);
    }
  }
}

void remoteAppsFace::sendEvent(const char* type, json payload) {
  if (config_.faults.unknownEvents) {
    send({{"type", "textMessage"}, {"payload", {{"connectionId", id(kTabId)}, {"message", "hi"}}}});
    send({{"type", "futureEvent" + std::to_string(++unknownSerial_)}, {"payload", {{"x", 1}}}});
  }
  send({{"type", type}, {"payload", std::move(payload)}});
}

void remoteAppsFace::feed(const void* data, size_t size, uint32_t now) {
  if (closing_) return;
  if (!open_) {
    head_.append(static_cast<const char*>(data), size);
    handleHandshake(now);
    return;
  }
  reader_.feed(data, size);
  for (;;) {
    ws::frameEvent event = reader_.next();
    using kind = ws::frameEvent::kind;
    if (event.what == kind::none) break;
    if (event.what == kind::text) {
      handleMessage(std::string(event.payload), now);
    } else if (event.what == kind::ping) {
      ws::writeFrame(outgoing_, ws::opcode::pong, event.payload, nullptr);
    } else if (event.what == kind::pong) {
      ++record_.pongs;
      // Our pings carry their serial as text.
      uint32_t serial = 0;
      for (char c : event.payload) serial = c >= '0' && c <= '9' ? serial * 10 + static_cast<uint32_t>(c - '0') : serial;
      if (serial > lastPong_) lastPong_ = serial;
    } else if (event.what == kind::close) {
      record_.closeCode = event.code;
      ws::writeFrame(outgoing_, ws::opcode::close,
                     event.code == ws::kCloseNoStatus ? std::string() : ws::closePayload(event.code, ""),
                     nullptr);
      closing_ = true;
      break;
    } else if (event.what == kind::failure) {
      ws::writeFrame(outgoing_, ws::opcode::close, ws::closePayload(event.code, event.reason), nullptr);
      closing_ = true;
      break;
    }
  }
}

void remoteAppsFace::handleHandshake(uint32_t now) {
  (void)now;
  size_t size = ws::headSize(head_);
  if (size == 0) return;
  std::string error;
  ws::clientHello hello;
  if (size != ws::kHeadTooLong) hello = ws::readClientRequest(head_.substr(0, size), error);
  if (size == ws::kHeadTooLong || !error.empty()) {
    outgoing_ = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    closing_ = true;
    return;
  }
  outgoing_ = ws::serverAnswer(hello.key);
  open_ = true;
  std::string rest = head_.substr(size);
  head_.clear();
  if (!rest.empty()) feed(rest.data(), rest.size(), now);
}

void remoteAppsFace::handleMessage(const std::string& text, uint32_t now) {
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  const std::string type = message.value("type", std::string());
  const json payload = message.value("payload", json::object());
  if (type == "auth" && !approved_ && !waiting_) {
    ++record_.auths;
    record_.identifier = payload.value("identifier", std::string());
    record_.name = payload.value("name", std::string());
    record_.description = payload.value("description", std::string());
    std::string key;
    if (payload.contains("content") && payload["content"].is_object()) {
      key = payload["content"].value("apiKey", std::string());
    }
    record_.sentKey = !key.empty();
    record_.sentKnownKey = config_.knownKeys.count(key) != 0;
    tell("auth identifier=" + record_.identifier + " name=" + record_.name +
         (record_.sentKnownKey ? " key=known" : record_.sentKey ? " key=unknown" : " key=none"));
    if (record_.sentKnownKey) {
      issuedKey_ = key;
      answerAuth();
      return;
    }
    if (config_.refuseFirst > 0) {
      --config_.refuseFirst;
      tell("refused");
      closing_ = true;
      return;
    }
    switch (config_.approval) {
      case approvalMode::atOnce:
        issuedKey_ = newKey();
        answerAuth();
        break;
      case approvalMode::refused:
        // The client closes the socket without a word.
        tell("refused");
        closing_ = true;
        break;
      case approvalMode::delayed:
      case approvalMode::manual:
        tell("waiting for the user");
        waiting_ = true;
        authAt_ = now;
        break;
    }
  } else if (type == "buttonPress" && approved_) {
    std::string button = payload.value("button", std::string());
    bool down = false;
    if (payload.contains("state") && payload["state"].is_boolean()) down = payload["state"].get<bool>();
    record_.buttons.push_back(button + (down ? " down" : " up"));
    tell("button " + record_.buttons.back());
    // Every press is answered, bound or not.
    send({{"type", "buttonPress"},
          {"status", {{"code", 0}, {"message", "ok"}}},
          {"returnCode", ""},
          {"payload", {{"button", button}, {"state", down}}}});
    pressButton(button, down);
  }
}

void remoteAppsFace::pressButton(const std::string& name, bool down) {
  auto bound = config_.bindings.find(name);
  if (!down || bound == config_.bindings.end()) return;
  simPlayer* user = world_.world.findPlayer(world_.world.userId);
  if (user == nullptr) return;
  user->flags ^= bound->second == boundAction::toggleMic ? kFlagMicMuted : kFlagOutputMuted;
  sendWorldChanges();
}

void remoteAppsFace::approvePending() {
  if (!waiting_) return;
  waiting_ = false;
  issuedKey_ = newKey();
  config_.knownKeys.insert(issuedKey_);
  answerAuth();
}

void remoteAppsFace::refusePending() {
  if (!waiting_) return;
  waiting_ = false;
  tell("refused");
  closing_ = true;
}

void remoteAppsFace::answerAuth() {
  approved_ = true;
  tell("approved");
  config_.knownKeys.insert(issuedKey_);
  sent_ = take();
  front_ = sent_.viewedTab;
  json connections = json::array();
  for (const auto& [tab, view] : sent_.tabs) {
    if (view.exists) connections.push_back(connectionJson(tab, view));
  }
  // The tab the user looks at; 0 with none open.
  const bool open = connections.size() > 0;
  send({{"type", "auth"},
        {"status", {{"code", 0}, {"message", "ok"}}},
        {"payload",
         {{"apiKey", issuedKey_},
          {"connections", std::move(connections)},
          {"currentConnectionId", id(open ? sent_.viewedTab : 0)}}}});
}

void remoteAppsFace::tick(uint32_t now) {
  if (waiting_ && config_.approval == approvalMode::delayed && now - authAt_ >= config_.approvalDelayMs) {
    approvePending();
  }
  if (approved_ && !closing_) sendWorldChanges();
}

uint32_t remoteAppsFace::sendPing() {
  ws::writeFrame(outgoing_, ws::opcode::ping, std::to_string(++pingSerial_), nullptr);
  return pingSerial_;
}

void remoteAppsFace::sendWorldChanges() {
  if (!approved_ || closing_) return;
  worldView now = take();
  diffWorld(sent_, now, {}, *this);
  sent_ = std::move(now);
}

void remoteAppsFace::clientAppeared(int32_t tab, const tabView& now, const viewClient& client) {
  const bool own = client.id == now.userId;
  sendEvent("clientMoved", {{"connectionId", id(tab)},
                            {"clientId", id(client.id)},
                            {"oldChannelId", channelId(0)},
                            {"newChannelId", channelId(client.channelId)},
                            {"type", 0},
                            {"visibility", 0},
                            {"properties", propertiesJson(client, nullptr, own, tab == front_)}});
}

void remoteAppsFace::tabConnected(int32_t tab, const tabView& now) {
  const json connection = id(tab);
  sendEvent("connectStatusChanged", {{"connectionId", connection}, {"status", 1}, {"error", 0}});
  sendEvent("connectStatusChanged", {{"connectionId", connection}, {"status", 2}, {"error", 0}});
  if (!config_.namesInInfoOnly) {
    sendEvent("serverPropertiesUpdated",
              {{"connectionId", connection}, {"properties", {{"name", now.serverName}}}});
  }
  sendEvent("channels", {{"connectionId", connection}, {"info", channelsJson(now)}});
  sendEvent("connectStatusChanged", {{"connectionId", connection}, {"status", 3}, {"error", 0}});
  sendEvent("connectStatusChanged",
            {{"connectionId", connection},
             {"status", 4},
             {"error", 0},
             {"info",
              {{"clientId", id(now.userId)},
               {"serverName", now.serverName},
               {"serverUid", "simServer" + std::to_string(tab) + "Uid="}}}});
  // Right after connecting the client announces everybody already there,
  // as if they joined.
  for (const viewClient& client : now.clients) clientAppeared(tab, now, client);
}

void remoteAppsFace::tabDisconnected(int32_t tab) {
  sendEvent("connectStatusChanged", {{"connectionId", id(tab)}, {"status", 0}, {"error", 0}});
}

void remoteAppsFace::serverRenamed(int32_t tab, const tabView& now) {
  sendEvent("serverPropertiesUpdated",
            {{"connectionId", id(tab)}, {"properties", {{"name", now.serverName}}}});
}

void remoteAppsFace::channelRenamed(int32_t tab, const viewChannel& channel) {
  sendEvent("channelPropertiesUpdated", {{"connectionId", id(tab)},
                                         {"channelId", channelId(channel.id)},
                                         {"properties", {{"name", channel.name}}}});
}

void remoteAppsFace::channelTreeChanged(int32_t tab, const tabView& now) {
  sendEvent("channels", {{"connectionId", id(tab)}, {"info", channelsJson(now)}});
}

void remoteAppsFace::clientLeft(int32_t tab, const viewClient& before, int32_t reason) {
  (void)reason;
  sendEvent("clientMoved", {{"connectionId", id(tab)},
                            {"clientId", id(before.id)},
                            {"oldChannelId", channelId(before.channelId)},
                            {"newChannelId", channelId(0)},
                            {"type", 0},
                            {"visibility", 0}});
}

void remoteAppsFace::clientsEntered(int32_t tab, const tabView& now,
                                    const std::vector<const viewClient*>& entering) {
  for (const viewClient* client : entering) clientAppeared(tab, now, *client);
}

void remoteAppsFace::clientMoved(int32_t tab, const viewClient& now, int32_t fromChannel, int32_t reason) {
  (void)reason;
  sendEvent("clientMoved", {{"connectionId", id(tab)},
                            {"clientId", id(now.id)},
                            {"oldChannelId", channelId(fromChannel)},
                            {"newChannelId", channelId(now.channelId)},
                            {"type", 0},
                            {"visibility", 0}});
}

void remoteAppsFace::clientChanged(int32_t tab, const tabView& now, const viewClient& before,
                                   const viewClient& after) {
  const bool own = after.id == now.userId;
  const json changed = propertiesJson(after, &before, own, tab == front_);
  if (changed.empty()) return;
  // The whole set replaces the old one; the sparse fault sends what changed.
  const json properties = config_.faults.sparseFields ? changed : wholeProperties(after, !own || tab == front_);
  if (!own) {
    sendEvent("clientPropertiesUpdated",
              {{"connectionId", id(tab)}, {"clientId", id(after.id)}, {"properties", properties}});
    return;
  }
  // The user's own state comes as one event per property.
  for (auto& [name, value] : changed.items()) {
    if (name == "nickname") continue;
    sendEvent("clientSelfPropertyUpdated", {{"connectionId", id(tab)},
                                            {"flag", name},
                                            {"oldValue", flag(!flagOfValue(value))},
                                            {"newValue", value}});
  }
  if (changed.contains("nickname")) {
    sendEvent("clientPropertiesUpdated", {{"connectionId", id(tab)},
                                          {"clientId", id(after.id)},
                                          {"properties", config_.faults.sparseFields
                                                             ? json{{"nickname", after.name}}
                                                             : properties}});
  }
}

void remoteAppsFace::talkChanged(int32_t tab, const viewClient& now) {
  json payload = {{"connectionId", id(tab)}, {"clientId", id(now.id)}, {"status", now.talking ? 1 : 0}};
  if (!config_.faults.sparseFields) payload["isWhisper"] = flag(false);
  sendEvent("talkStatusChanged", std::move(payload));
}

void remoteAppsFace::ownInputHardware(const worldView& world, int32_t tab, bool now) {
  auto view = world.tabs.find(tab);
  if (view == world.tabs.end() || !view->second.connected) return;
  sendEvent("clientSelfPropertyUpdated", {{"connectionId", id(tab)},
                                          {"flag", "inputHardware"},
                                          {"oldValue", flag(!now)},
                                          {"newValue", flag(now)}});
}

// The client gives the capture device to the tab in front: the user's own
// inputHardware turns false on the tab left and true on the tab now in front.
void remoteAppsFace::viewSwitched(const worldView& now, int32_t before) {
  (void)before;
  if (now.viewedTab == front_) return;
  ownInputHardware(now, front_, false);
  front_ = now.viewedTab;
  ownInputHardware(now, front_, true);
}

}  // namespace Murmurel::sim
