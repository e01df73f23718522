// The Remote Apps face as a client reads it, message by message: several
// server tabs in the snapshot with the tab in front, a tab that connects
// later and a switch of tabs told through the user's own inputHardware,
// whole property sets in alphabetical order, channel ids in each style,
// names only in a connect's info, and every button press answered. The
// face is driven in-process over its bytes, without a socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/socket.h"
#include "sim/remoteapps/remote_apps_face.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "websocket/frames.h"
#include "websocket/handshake.h"

namespace Murmurel::test {
namespace {

using namespace Murmurel::sim;
// Kept in the order the wire has it, to see the order of the keys.
using ordered = nlohmann::ordered_json;

// Loads small scenarios into a simulated world and checks the JSON messages a WebSocket client
// gets. All tests but the last go through faceWire: its constructor loads the scenario and does
// the handshake, authAnswer takes the snapshot, and each poll advances the world and returns the
// events this caused. outline shortens events to strings, so one comparison covers content and
// order. The last test runs remoteAppsServer over a real socket. The fixed mask serves the frames
// sent here, as WebSocket clients must mask theirs.
const uint8_t kMask[4] = {1, 2, 3, 4};

class faceWire {
 public:
  // The scenario is loaded before the face exists, so its untimed opening lines are already in
  // force when the snapshot is taken. Failures are recorded with EXPECT because a constructor
  // can't use ASSERT.
  explicit faceWire(const std::string& scenario, remoteAppsConfig config = {}) : config_(std::move(config)) {
    std::string error;
    EXPECT_TRUE(world_.loadScenario(scenario, error)) << error;
    face_ = std::make_unique<remoteAppsFace>(world_, config_);
    const std::string key = ws::makeKey();
    const std::string hello = ws::clientRequest("127.0.0.1", 49152, "/", key);
    face_->feed(hello.data(), hello.size(), 0);
    std::string& out = face_->outgoing();
    const size_t head = ws::headSize(out);
    EXPECT_GT(head, 0u);
    EXPECT_EQ(ws::checkServerAnswer(out.substr(0, head), key), "");
    out.erase(0, head);
  }

  void send(const nlohmann::json& message) {
    std::string frame;
    ws::writeFrame(frame, ws::opcode::text, message.dump(), kMask);
    face_->feed(frame.data(), frame.size(), 0);
  }
  // Auth with a key the face takes at once; the answer is the first message.
  ordered authAnswer() {
    send({{"type", "auth"},
          {"payload", {{"identifier", "t"}, {"version", "1"}, {"name", "T"}, {"description", "d"},
                       {"content", {{"apiKey", ""}}}}}});
    std::vector<ordered> got = messages();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? ordered() : got[0];
  }
  // One poll of the world and the events it brings.
  std::vector<ordered> poll() {
    // The face must look between the two world calls: after the world has moved on, and before
    // finishPoll ends the step.
    world_.advancePoll();
    face_->sendWorldChanges();
    world_.finishPoll();
    return messages();
  }
  std::vector<ordered> messages() {
    std::string& out = face_->outgoing();
    // Takes all pending bytes and clears them, so no message is returned twice. Frames other than
    // text are read and dropped.
    reader_.feed(out.data(), out.size());
    out.clear();
    std::vector<ordered> got;
    for (ws::frameEvent e = reader_.next(); e.what != ws::frameEvent::kind::none; e = reader_.next()) {
      if (e.what == ws::frameEvent::kind::text) got.push_back(ordered::parse(e.payload));
    }
    return got;
  }
  simWorldRunner& world() { return world_; }

 private:
  simWorldRunner world_;
  remoteAppsConfig config_;
  // Declared after world_ so that it is destroyed first; it reads the world on each poll.
  std::unique_ptr<remoteAppsFace> face_;
  ws::frameReader reader_{ws::frameRole::client};
};

// "type connectionId [flag newValue | status]" of each event, to compare
// sequences at a glance.
std::vector<std::string> outline(const std::vector<ordered>& events) {
  std::vector<std::string> lines;
  for (const ordered& e : events) {
    const ordered& p = e["payload"];
    // dump() keeps a string's quotes, so an id sent as "3" would show as different from the number
    // 3.
    std::string line = e["type"].get<std::string>() + " " + p["connectionId"].dump();
    if (p.contains("flag")) line += " " + p["flag"].get<std::string>() + "=" + p["newValue"].dump();
    if (p.contains("status")) line += " " + p["status"].dump();
    lines.push_back(line);
  }
  return lines;
}

// The client's own entry in a tab, found by matching clientId. The pointer goes into connection,
// so that must outlive it; null if no entry matches.
const ordered* ownRecord(const ordered& connection) {
  for (const ordered& client : connection["clientInfos"]) {
    if (client["id"] == connection["clientId"]) return &client;
  }
  return nullptr;
}

// The join without "on" goes to tab 1, so Alice is there, while Bob, client 7, is in tab 2. Tab 3
// is opened and then disconnected, and the last line puts tab 2 in front.
const char kTabs[] =
    "server \"First Server\"\n"
    "join 2 Alice channel 1\n"
    "tab open 2 \"Second Server\"\n"
    "on 2 channel 5 Raid\n"
    "on 2 join 7 Bob channel 5\n"
    "tab open 3 Third\n"
    "tab state 3 disconnected\n"
    "tab view 2\n";

TEST(RemoteAppsFace, TheSnapshotHoldsEveryTabAndTheOneInFront) {
  faceWire wire(kTabs);
  const ordered answer = wire.authAnswer();
  const ordered& payload = answer["payload"];
  EXPECT_EQ(payload["currentConnectionId"], 2);
  const ordered& tabs = payload["connections"];
  ASSERT_EQ(tabs.size(), 3u);
  // Status 4 is an established connection, 0 a disconnected one. The null name marks the tab that
  // must come without contents.
  const int expectedStatus[] = {4, 4, 0};
  const char* expectedName[] = {"First Server", "Second Server", nullptr};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tabs[i]["id"], i + 1);
    EXPECT_EQ(tabs[i]["status"], expectedStatus[i]);
    if (expectedName[i] == nullptr) {
      EXPECT_FALSE(tabs[i].contains("clientInfos"));
      continue;
    }
    EXPECT_EQ(tabs[i]["properties"]["name"], expectedName[i]);
    const ordered* own = ownRecord(tabs[i]);
    ASSERT_NE(own, nullptr);
    // Only the tab in front has the capture device.
    EXPECT_EQ((*own)["properties"]["inputHardware"], i == 1);
  }
  EXPECT_EQ(tabs[1]["clientInfos"].size(), 2u);
  EXPECT_EQ(tabs[1]["clientInfos"][1]["properties"]["nickname"], "Bob");

  // A whole property set, some 60 fields, keys in alphabetical order.
  const ordered& properties = tabs[0]["clientInfos"][1]["properties"];
  EXPECT_GE(properties.size(), 55u);
  // This check means something only because ordered_json keeps the order received; plain
  // nlohmann::json sorts keys itself and would pass with any order.
  std::vector<std::string> keys;
  for (auto it = properties.begin(); it != properties.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(properties["nickname"], "Alice");
  EXPECT_TRUE(properties["databaseId"].is_string()) << "some numbers come as strings";
  EXPECT_TRUE(ordered::parse(properties["version"].get<std::string>()).is_object())
      << "some values are JSON documents in strings";
}

TEST(RemoteAppsFace, ADisconnectedClientStillNamesTheTabInView) {
  faceWire wire("state disconnected\n");
  const ordered answer = wire.authAnswer();
  ASSERT_EQ(answer["payload"]["connections"].size(), 1u);
  EXPECT_EQ(answer["payload"]["connections"][0]["status"], 0);
  EXPECT_EQ(answer["payload"]["currentConnectionId"], 1) << "the tab in view, though not connected";
}

// The tab in front moves: by the user's switch, or to a tab that has just
// connected; the capture device goes with it.
TEST(RemoteAppsFace, SwitchesAndLaterTabsAreToldThroughInputHardware) {
  // Each "at" number is the poll in which its line takes effect, so every poll() below brings
  // exactly one of these lines.
  faceWire wire(std::string(kTabs) +
                "at 1 tab view 1\n"
                "at 2 tab state 3 connected\n"
                "at 3 tab state 3 disconnected\n"
                "at 4 on 2 speak 7 on\n");
  wire.authAnswer();
  EXPECT_EQ(outline(wire.poll()), (std::vector<std::string>{"clientSelfPropertyUpdated 2 inputHardware=false",
                                                             "clientSelfPropertyUpdated 1 inputHardware=true"}));
  const std::vector<ordered> connect = wire.poll();
  // A connecting tab goes through status 1 to 4, with its properties and channels between 2 and 3.
  // Only then does the front move from tab 1 to tab 3, the tab that loses it told first.
  EXPECT_EQ(outline(connect), (std::vector<std::string>{
                                  "connectStatusChanged 3 1", "connectStatusChanged 3 2",
                                  "serverPropertiesUpdated 3", "channels 3", "connectStatusChanged 3 3",
                                  "connectStatusChanged 3 4", "clientMoved 3",
                                  "clientSelfPropertyUpdated 1 inputHardware=false",
                                  "clientSelfPropertyUpdated 3 inputHardware=true"}));
  // Guards the indexes below: 5 is the event with status 4, 6 is the clientMoved.
  ASSERT_EQ(connect.size(), 9u);
  const ordered& established = connect[5]["payload"];
  EXPECT_EQ(established["info"]["serverName"], "Third");
  EXPECT_EQ(established["info"]["clientId"], 1);
  EXPECT_TRUE(established["info"]["serverUid"].is_string());
  // Announced right after, as if joining, before it is in front: its
  // first value is false.
  EXPECT_EQ(connect[6]["payload"]["oldChannelId"], 0);
  EXPECT_EQ(connect[6]["payload"]["properties"]["inputHardware"], false);
  // The tab in front drops: it stays in front, and nothing else is said.
  EXPECT_EQ(outline(wire.poll()), (std::vector<std::string>{"connectStatusChanged 3 0"}));
  // Bob talks in tab 2, which isn't in front: events come from tabs behind as well.
  EXPECT_EQ(outline(wire.poll()), (std::vector<std::string>{"talkStatusChanged 2 1"}));
}

TEST(RemoteAppsFace, NamesOnlyInTheInfoOfAConnect) {
  remoteAppsConfig config;
  config.namesInInfoOnly = true;
  // The last line has no "at" of its own and falls in poll 2 with the rename, so the new name is
  // there when the tab connects.
  faceWire wire("at 1 state disconnected\nat 2 server Renamed\nstate connected\n", config);
  wire.authAnswer();
  EXPECT_EQ(outline(wire.poll()), (std::vector<std::string>{"connectStatusChanged 1 0"}));
  const std::vector<ordered> connect = wire.poll();
  // Counted because the loop skips other events: without an established status the name check
  // would never run and the test would pass.
  int established = 0;
  for (const ordered& e : connect) {
    EXPECT_NE(e["type"], "serverPropertiesUpdated") << e.dump();
    if (e["type"] != "connectStatusChanged" || e["payload"]["status"] != 4) continue;
    ++established;
    EXPECT_EQ(e["payload"]["info"]["serverName"], "Renamed");
  }
  EXPECT_EQ(established, 1);
}

TEST(RemoteAppsFace, ChannelIdsInEachStyle) {
  struct styleCase {
    valueStyle style;
    bool channelIdsAreStrings, clientIdsAreStrings;
  };
  // recorded is the mixed style: channel ids as strings, client ids as numbers.
  const styleCase cases[] = {
      {valueStyle::numbers, false, false},
      {valueStyle::strings, true, true},
      {valueStyle::recorded, true, false},
  };
  for (const styleCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    remoteAppsConfig config;
    config.style = c.style;
    // Alice moves from channel 1 to 4 in the first poll, so each style is checked in the snapshot
    // and in an event.
    faceWire wire("channel 4 Raid\njoin 2 Alice channel 1\nat 1 move 2 channel 4\n", config);
    const ordered answer = wire.authAnswer();
    const ordered& tab = answer["payload"]["connections"][0];
    EXPECT_EQ(tab["channelInfos"]["rootChannels"][0]["id"].is_string(), c.channelIdsAreStrings);
    EXPECT_EQ(tab["clientInfos"][0]["channelId"].is_string(), c.channelIdsAreStrings);
    EXPECT_EQ(tab["clientInfos"][0]["id"].is_string(), c.clientIdsAreStrings);
    const std::vector<ordered> moved = wire.poll();
    ASSERT_EQ(moved.size(), 1u);
    const ordered& p = moved[0]["payload"];
    EXPECT_EQ(p["type"], 0);
    EXPECT_EQ(p["clientId"].is_string(), c.clientIdsAreStrings);
    EXPECT_EQ(p["oldChannelId"].is_string(), c.channelIdsAreStrings);
    EXPECT_EQ(p["newChannelId"].is_string(), c.channelIdsAreStrings);
    EXPECT_EQ(p["newChannelId"].dump(), c.channelIdsAreStrings ? "\"4\"" : "4");
  }
}

TEST(RemoteAppsFace, AChangeSendsTheWholePropertySet) {
  faceWire wire("join 2 Alice channel 1\nat 1 flags 2 0x10\n");
  wire.authAnswer();
  const std::vector<ordered> changed = wire.poll();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["type"], "clientPropertiesUpdated");
  const ordered& properties = changed[0]["payload"]["properties"];
  EXPECT_GE(properties.size(), 55u);
  EXPECT_EQ(properties["inputMuted"], true);
  EXPECT_EQ(properties["nickname"], "Alice");
}

TEST(RemoteAppsFace, EveryButtonPressIsAnswered) {
  remoteAppsConfig config;
  config.bindings["Murmurel.ToggleMic"] = boundAction::toggleMic;
  faceWire wire("", config);
  wire.authAnswer();
  wire.send({{"type", "buttonPress"}, {"payload", {{"button", "Murmurel.ToggleMic"}, {"state", true}}}});
  // Both come without a poll: first the answer, then the change that the bound action made.
  std::vector<ordered> bound = wire.messages();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0]["type"], "buttonPress");
  EXPECT_EQ(bound[0]["status"]["code"], 0);
  EXPECT_TRUE(bound[0].contains("returnCode"));
  // Only the event goes through outline, which reads connectionId without checking that it is
  // there.
  EXPECT_EQ(outline({bound[1]}), (std::vector<std::string>{"clientSelfPropertyUpdated 1 inputMuted=true"}));
  wire.send({{"type", "buttonPress"}, {"payload", {{"button", "Unbound"}, {"state", true}}}});
  std::vector<ordered> unbound = wire.messages();
  ASSERT_EQ(unbound.size(), 1u);
  EXPECT_EQ(unbound[0]["type"], "buttonPress");
  EXPECT_EQ(unbound[0]["payload"]["button"], "Unbound");
}

// A scenario's drop closes every connection at once, before that poll's
// changes; the next connection is served as the first was.
TEST(RemoteAppsServer, AScenarioDropClosesEveryConnection) {
  simWorldRunner world;
  remoteAppsServer server(world, {});
  std::string error;
  ASSERT_TRUE(world.loadScenario("at 2 drop\n", error)) << error;
  ASSERT_TRUE(server.listen(0, error)) << error;
  // A failed ASSERT inside the lambda leaves only the lambda, not the test. The socket is passed
  // in by reference so it stays open after the call.
  auto connect = [&](platform::Socket& socket) {
    socket = platform::Socket::Connect("127.0.0.1", server.port(), 2000);
    ASSERT_TRUE(socket.IsValid());
    // The request and the auth frame go out in one piece, without waiting for the handshake's
    // answer, so the server has to keep the bytes after the head.
    std::string bytes = ws::clientRequest("127.0.0.1", server.port(), "/", ws::makeKey());
    ws::writeFrame(bytes, ws::opcode::text, R"({"type":"auth","payload":{"content":{"apiKey":""}}})", kMask);
    ASSERT_EQ(socket.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    const size_t before = server.records().size();
    // The count is tested first, so face(0) is asked for only when there is a connection.
    // records() keeps growing, 0 to 1 and then 1 to 2, hence the comparison with before.
    ASSERT_TRUE(server.pumpUntil(
        [&] { return server.connectionCount() == 1 && server.records().size() == before + 1 &&
                     server.face(0)->approved(); },
        5000, 0));
  };
  platform::Socket first;
  connect(first);
  server.advancePoll();
  EXPECT_EQ(server.connectionCount(), 1u) << "dropped a poll early";
  server.advancePoll();
  EXPECT_EQ(server.connectionCount(), 0u);
  // The peer sees its connection end.
  char buffer[4096];
  bool ended = false;
  // Bounded, so a connection that never ends fails the test instead of hanging it.
  for (int i = 0; i < 100 && !ended; ++i) {
    platform::PollRequest readable{&first, true, false};
    platform::PollSockets(&readable, 1, 50);
    // Earlier answers may still be waiting, so positive counts are read and discarded. -1 goes
    // back to waiting; any other count that isn't positive is taken as the end.
    for (long got = first.Receive(buffer, sizeof buffer); got != -1; got = first.Receive(buffer, sizeof buffer)) {
      if (got <= 0) {
        ended = true;
        break;
      }
    }
  }
  EXPECT_TRUE(ended);
  platform::Socket second;
  connect(second);
  // The closed connection's record stays beside the new one.
  EXPECT_EQ(server.records().size(), 2u);
}

}  // namespace
}  // namespace Murmurel::test
