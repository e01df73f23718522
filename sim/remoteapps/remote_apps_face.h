// The Remote Apps face of the simulated world, without a socket: one
// connection's WebSocket server side, the auth exchange as the approval
// mode says, the world as a snapshot and then as events whenever the world
// changed, virtual buttons that act only once bound, and faults on demand.
// The server class moves its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/world/world_diff.h"
#include "sim/world/world_runner.h"
#include "sim/world/world_view.h"
#include "websocket/frames.h"

namespace Murmurel::sim {

enum class approvalMode {
  atOnce,   // any auth is answered with a key at once
  delayed,  // an auth without a known key is answered after approvalDelayMs
  refused,  // an auth without a known key: the socket is closed, no answer
  manual    // an auth without a known key waits for approvePending()/refusePending()
};

// How a version writes its values.
enum class valueStyle {
  numbers,  // ids as numbers, flags as true/false
  strings,  // ids as numeric strings, flags as 0/1
  // As recorded answers show it: channel ids as numeric strings (in the
  // tree, in client records and in clientMoved), other ids as numbers,
  // flags as true/false.
  recorded
};

enum class boundAction { toggleMic, toggleSpeaker };

struct remoteAppsFaults {
  size_t splitWritesAt = 0;    // > 0: every write goes out in pieces of this many bytes
  size_t fragmentFrames = 0;   // > 0: every message in frames of this many bytes
  bool pingBetween = false;    // a ping before every message
  size_t extraClients = 0;     // filler clients in the snapshot (a large snapshot)
  bool unknownEvents = false;  // unknown event types between the real ones
  bool sparseFields = false;   // optional fields left out
};

struct remoteAppsConfig {
  approvalMode approval = approvalMode::atOnce;
  uint32_t approvalDelayMs = 1500;
  // This many requests without a known key are refused first (the user
  // says no, then yes); counted down across connections.
  uint32_t refuseFirst = 0;
  valueStyle style = valueStyle::numbers;
  // A tab that connects tells its server's name only in the info of its
  // last connectStatusChanged, with no serverPropertiesUpdated.
  bool namesInInfoOnly = false;
  // Keys this client issued before (the user allowed the app once).
  std::set<std::string> knownKeys;
  std::map<std::string, boundAction> bindings;
  remoteAppsFaults faults;
  // Told one line per thing the app did or was told (never a key).
  std::function<void(const std::string&)> report;
};

// What one connection saw, for the tests (never a key).
struct faceRecord {
  std::string identifier, name, description;
  bool sentKey = false;  // the auth carried a non-empty key
  bool sentKnownKey = false;
  int auths = 0;
  std::vector<std::string> buttons;  // "NAME down" / "NAME up"
  uint32_t pongs = 0;
  uint16_t closeCode = 0;  // the client's close code, 0 before one
};

class remoteAppsFace : private worldChanges {
 public:
  remoteAppsFace(simWorldRunner& world, remoteAppsConfig& config);

  // Bytes from the client; `now` in milliseconds.
  void feed(const void* data, size_t size, uint32_t now);
  // Time passes: a delayed approval; the world's changes as events.
  void tick(uint32_t now);
  // Sends the world's changes since the last call as events (once approved).
  void sendWorldChanges();
  // A ping with a fresh payload; pongAnswered() says when its pong came.
  uint32_t sendPing();
  bool pongAnswered(uint32_t serial) const { return lastPong_ >= serial; }
  void approvePending();
  void refusePending();

  std::string& outgoing() { return outgoing_; }
  // The socket is to be closed once outgoing() is written.
  bool closing() const { return closing_; }
  bool approved() const { return approved_; }
  bool waiting() const { return waiting_; }
  const faceRecord& record() const { return record_; }
  // The key handed out to this connection (tests compare, never print it).
  const std::string& issuedKey() const { return issuedKey_; }

 private:
  worldView take() const;
  void handleHandshake(uint32_t now);
  void handleMessage(const std::string& text, uint32_t now);
  void answerAuth();
  using json = nlohmann::json;
  void send(const json& message);
  void sendEvent(const char* type, json payload);
  json id(int64_t value) const;
  json channelId(int64_t value) const;
  json flag(bool value) const;
  // A client's whole property set, or with `before` only what changed
  // (the sparse fault's events); inFront: its own inputHardware holds.
  json propertiesJson(const viewClient& client, const viewClient* before, bool own, bool inFront) const;
  json wholeProperties(const viewClient& client, bool inputHardware) const;
  json channelsJson(const tabView& tab) const;
  json connectionJson(int32_t tab, const tabView& view) const;

  // The world's changes as events (world_diff.h).
  void tabConnected(int32_t tab, const tabView& now) override;
  void tabDisconnected(int32_t tab) override;
  void serverRenamed(int32_t tab, const tabView& now) override;
  void channelAdded(int32_t, const viewChannel&) override {}
  void channelMoved(int32_t, const viewChannel&) override {}
  void channelRenamed(int32_t tab, const viewChannel& channel) override;
  void channelTreeChanged(int32_t tab, const tabView& now) override;
  void clientLeft(int32_t tab, const viewClient& before, int32_t reason) override;
  void clientsEntered(int32_t tab, const tabView& now,
                      const std::vector<const viewClient*>& entering) override;
  void clientMoved(int32_t tab, const viewClient& now, int32_t fromChannel, int32_t reason) override;
  void clientChanged(int32_t tab, const tabView& now, const viewClient& before,
                     const viewClient& after) override;
  void talkChanged(int32_t tab, const viewClient& now) override;
  void viewSwitched(const worldView& now, int32_t before) override;
  void clientAppeared(int32_t tab, const tabView& now, const viewClient& client);
  void ownInputHardware(const worldView& world, int32_t tab, bool now);
  void pressButton(const std::string& name, bool down);
  void tell(const std::string& line) const {
    if (config_.report) config_.report(line);
  }

  simWorldRunner& world_;
  remoteAppsConfig& config_;
  std::string head_;
  bool open_ = false;
  ws::frameReader reader_{ws::frameRole::server};
  std::string outgoing_;
  bool closing_ = false;
  bool waiting_ = false;
  bool approved_ = false;
  uint32_t authAt_ = 0;
  std::string issuedKey_;
  // The world as this connection was last told it, and the tab whose own
  // inputHardware it last told true.
  worldView sent_;
  int32_t front_ = 0;
  faceRecord record_;
  uint32_t pingSerial_ = 0;
  uint32_t lastPong_ = 0;
  uint32_t unknownSerial_ = 0;
};

// Windows-1252 world names as UTF-8, the way the applet decodes them from
// the remote-control library.
std::string worldNameAsUtf8(const std::string& raw);

}  // namespace Murmurel::sim
