// The Remote Apps client on its thread against the simulator's server over
// real loopback sockets: approval in its forms, the key kept and renewed,
// the mute buttons and their hint, faults, and one world giving the same
// view whatever the wire looks like. The server settles with a ping: once
// the client's pong is back, its view holds everything sent before.
#include "teamspeak/clients/ts5/remote_apps_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/text.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/clients/ts5/remote_apps_messages.h"

namespace Murmurel::test {

namespace {

using namespace Murmurel::sim;

// Time for both client and server. It moves only when a test adds to it, so waits of 30 s pass at
// once. It is atomic because the client's thread reads it, and it is not reset between tests, so
// only differences count.
std::atomic<uint32_t> gNow{500000};
uint32_t testClock() { return gNow.load(); }

class MemoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  // Refusing, as a settings write that fails: nothing is kept.
  bool store(const std::string& value) override {
    ++stores;
    if (refuse) return false;
    key = value;
    return true;
  }
  std::string key;
  int stores = 0;
  bool refuse = false;
};

class RemoteAppsLink : public ::testing::Test {
 protected:
  void SetUp() override { world.reset(); }
  void TearDown() override {
    if (client) client->stop();
  }

  void serve(remoteAppsConfig config) {
    server = std::make_unique<remoteAppsServer>(world, std::move(config));
    std::string error;
    ASSERT_TRUE(server->listen(0, error)) << error;
  }
  void connect(size_t maxMessage = 0) {
    remoteAppsOptions options;
    options.port = server->port();
    options.version = "test";
    options.waitMs = 5;
    options.clock = &testClock;
    if (maxMessage != 0) options.limits.maxMessage = maxMessage;
    client = std::make_unique<remoteAppsClient>(options, keys);
    client->start();
  }
  // Pumps the server until the client's newest view passes `done`.
  bool waitFor(const std::function<bool(const remoteAppsView&)>& done, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      server->pump(2, gNow.load());
      client->takeView(view);
      if (done(view)) return true;
    }
    return false;
  }
  // The server has the client's auth and waits for the user.
  bool serverWaits() {
    return waitFor([&](const remoteAppsView&) {
      return server->connectionCount() > 0 && server->face(server->connectionCount() - 1)->waiting();
    });
  }
  bool waitForState(connectionState state) {
    return waitFor([&](const remoteAppsView& v) { return v.connection == state; });
  }
  void settle() { ASSERT_TRUE(server->settle(5000, gNow.load())); client->takeView(view); }

  simWorldRunner world;
  std::unique_ptr<remoteAppsServer> server;
  MemoryKeys keys;
  std::unique_ptr<remoteAppsClient> client;
  remoteAppsView view;
};

TEST_F(RemoteAppsLink, ApprovedAtOnceShowsThePageAndKeepsTheKey) {
  simPlayer alice;
  alice.id = 7;
  alice.channelId = 1;
  alice.name = "Alice";
  // She joins before the client connects, so she has to come from the first snapshot and not from
  // a later event.
  world.world.join(alice);
  serve({});
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  EXPECT_EQ(view.nickname, "Me");
  EXPECT_EQ(view.channelName, "Lobby");
  ASSERT_EQ(view.channelPeople.size(), 2u);
  EXPECT_EQ(view.channelPeople[1].name, "Alice");
  const faceRecord record = server->records().at(0);
  EXPECT_EQ(record.identifier, kRemoteAppsIdentifier);
  EXPECT_EQ(record.name, kRemoteAppsName);
  EXPECT_EQ(record.description, kRemoteAppsDescription);
  EXPECT_FALSE(record.sentKey);
  // The view can say connected before the key has been looked at, so the client is settled first.
  settle();
  EXPECT_EQ(keys.stores, 1);
  // Compared inside EXPECT_TRUE, so a failure prints the message and not the two keys.
  EXPECT_TRUE(keys.key == server->face(0)->issuedKey()) << "the stored key is not the one issued";

  // The next start sends the stored key, which the client knows: no new
  // request to the user, and nothing stored again.
  client->stop();
  // Waits until the old connection is gone, so that what follows belongs to the second start.
  ASSERT_TRUE(server->pumpUntil([&] { return server->connectionCount() == 0; }, 3000, gNow.load()));
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  EXPECT_TRUE(server->records().back().sentKnownKey);
  EXPECT_EQ(keys.stores, 1);
}

// A key that cannot be stored (a full disk) is not said stored: it is sent
// from memory for the rest of the run, so the user is not asked again, and
// stored at the next approval once the settings take it.
TEST_F(RemoteAppsLink, AKeyThatCannotBeStoredIsKeptForTheRunAndStoredAtTheNextApproval) {
  keys.refuse = true;
  serve({});
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  settle();
  EXPECT_EQ(keys.stores, 1);
  EXPECT_EQ(keys.key, "");
  const std::string issued = server->face(0)->issuedKey();
  ASSERT_FALSE(issued.empty());
  for (const bool refusing : {true, false}) {
    SCOPED_TRACE(refusing ? "the settings still refuse" : "the settings take it");
    keys.refuse = refusing;
    server->resetConnections();
    ASSERT_TRUE(waitForState(connectionState::notRunning));
    gNow += 1000;
    ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
    settle();
    EXPECT_TRUE(server->records().back().sentKnownKey) << "the kept key was not sent";
    EXPECT_EQ(server->records().size(), refusing ? 2u : 3u);
  }
  EXPECT_EQ(keys.stores, 3);
  EXPECT_TRUE(keys.key == issued) << "the kept key was not stored at the next approval";
}

TEST_F(RemoteAppsLink, RefusedThenAllowed) {
  remoteAppsConfig config;
  config.approval = approvalMode::refused;
  serve(config);
  connect();
  ASSERT_TRUE(waitForState(connectionState::notAllowed));
  // Not asked again before 30 s.
  gNow += 29000;
  ASSERT_FALSE(waitFor([&](const remoteAppsView&) { return server->records().size() > 1; }, 300));
  server->config().approval = approvalMode::atOnce;
  gNow += 1000;
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  EXPECT_EQ(server->records().size(), 2u);
  EXPECT_EQ(keys.stores, 1);
}

TEST_F(RemoteAppsLink, RevokedKeyAsksAnewAndKeepsTheOldKeyUntilANewOne) {
  keys.key = "revoked-key";
  remoteAppsConfig config;
  config.approval = approvalMode::refused;
  serve(config);
  connect();
  ASSERT_TRUE(waitForState(connectionState::notAllowed));
  EXPECT_TRUE(server->records().at(0).sentKey);
  server->config().approval = approvalMode::manual;
  gNow += 30000;
  ASSERT_TRUE(waitForState(connectionState::waitingApproval));
  ASSERT_TRUE(serverWaits());
  EXPECT_FALSE(server->records().back().sentKey) << "a revoked key was sent again";
  EXPECT_TRUE(keys.key == "revoked-key") << "the stored key went before a new one came";
  server->approvePending();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  settle();
  EXPECT_TRUE(keys.key == server->face(0)->issuedKey());
}

TEST_F(RemoteAppsLink, WaitsForTheUserThenConnects) {
  remoteAppsConfig config;
  config.approval = approvalMode::delayed;
  config.approvalDelayMs = 1500;
  serve(config);
  connect();
  ASSERT_TRUE(waitForState(connectionState::waitingApproval));
  ASSERT_TRUE(serverWaits());
  gNow += 1500;
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
}

TEST_F(RemoteAppsLink, BoundButtonMutesAndUnboundOneGetsTheHint) {
  remoteAppsConfig config;
  config.bindings[kMicButtonName] = boundAction::toggleMic;
  serve(config);
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  client->pressMic();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.inputMuted; }));
  client->pressMic();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return !v.inputMuted; }));
  gNow += 3000;
  settle();
  EXPECT_EQ(view.noticeSerial, 0u) << view.notice;

  client->pressSpeaker();
  ASSERT_TRUE(waitFor([&](const remoteAppsView&) { return server->face(0)->record().buttons.size() == 6; }));
  const auto& buttons = server->face(0)->record().buttons;
  EXPECT_EQ(buttons[0], std::string(kMicButtonName) + " down");
  EXPECT_EQ(buttons[1], std::string(kMicButtonName) + " up");
  EXPECT_EQ(buttons[4], std::string(kSpeakerButtonName) + " down");
  EXPECT_EQ(buttons[5], std::string(kSpeakerButtonName) + " up");
  gNow += 1900;
  settle();
  EXPECT_EQ(view.noticeSerial, 0u);
  gNow += 200;
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.noticeSerial == 1; }));
  EXPECT_NE(view.notice.find(kSpeakerButtonName), std::string::npos) << view.notice;
  EXPECT_EQ(view.notice.rfind("Bind ", 0), 0u) << view.notice;
  EXPECT_FALSE(view.outputMuted);
}

TEST_F(RemoteAppsLink, AButtonThatWorkedOnceGetsNoHintForTheRestOfTheRun) {
  remoteAppsConfig config;
  config.bindings[kMicButtonName] = boundAction::toggleMic;
  serve(config);
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  client->pressMic();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.inputMuted; }));
  // A new session, and the binding gone: a press does nothing now, and
  // still no hint, since the button was seen working in this run.
  server->resetConnections();
  server->config().bindings.clear();
  ASSERT_TRUE(waitForState(connectionState::notRunning));
  gNow += 1000;
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  client->pressMic();
  ASSERT_TRUE(waitFor([&](const remoteAppsView&) {
    return server->connectionCount() == 1 && server->face(0)->record().buttons.size() == 2;
  }));
  gNow += 2500;
  settle();
  gNow += 100;
  settle();
  EXPECT_EQ(view.noticeSerial, 0u) << view.notice;
}

TEST_F(RemoteAppsLink, ResetAndNotRunningAreTsNotRunningThenBackWithoutAsking) {
  serve({});
  connect();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  server->resetConnections();
  ASSERT_TRUE(waitForState(connectionState::notRunning));
  gNow += 1000;
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  EXPECT_TRUE(server->records().back().sentKnownKey);

  world.world.state = clientState::notRunning;
  server->sendWorldChanges();
  ASSERT_TRUE(waitForState(connectionState::notRunning));
  world.world.state = clientState::notConnected;
  gNow += 30000;
  ASSERT_TRUE(waitForState(connectionState::disconnected));
  world.world.state = clientState::connected;
  server->sendWorldChanges();
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }));
  EXPECT_EQ(view.nickname, "Me");
}

// An answer far past the message limit is read as it streams in: the page
// shows the server as for a small one, with as many clients as the model
// keeps, and nothing is asked again. 10,000 clients (some 1.5 MB) against
// a 512 KiB limit keep the test quick under the sanitizers; the 100,000-client
// answer past the real 8 MiB limit is `make huge-server CLIENTS=100000`.
TEST_F(RemoteAppsLink, ASnapshotFarPastTheLimitIsTakenAsItStreamsIn) {
  remoteAppsConfig config;
  config.faults.extraClients = 10000;
  serve(config);
  connect(512 * 1024);
  ASSERT_TRUE(waitFor([](const remoteAppsView& v) { return v.connected; }, 20000))
      << "state " << static_cast<int>(view.connection);
  EXPECT_EQ(view.nickname, "Me");
  EXPECT_EQ(view.channelName, "Lobby");
  EXPECT_EQ(view.serverPeople.size(), kMaxRemoteClients);
  EXPECT_TRUE(client->answering());
  // Time passes well past every retry pause: still the one connection.
  for (int second = 0; second < 40; ++second) {
    gNow += 1000;
    server->pump(2, gNow.load());
  }
  settle();
  EXPECT_TRUE(view.connected);
  EXPECT_EQ(server->connectionCount(), 1u);
}

// A client that breaks the protocol in every session it opens: each fault
// waits the growing pause (1 s, 2 s, 4 s), never the shortest again.
TEST_F(RemoteAppsLink, FaultAfterFaultThePauseGrows) {
  // The answer is taken whatever its size; a client that takes later
  // messages of at most 64 bytes breaks our limit with the first event
  // after it: someone starting or stopping to talk once the answer is out.
  simPlayer alice;
  alice.id = 7;
  alice.channelId = 1;
  alice.name = "Alice";
  world.world.join(alice);
  bool talking = false;
  auto talk = [&] {
    talking = !talking;
    world.world.setSpeaking(alice.id, talking);
  };
  serve({});
  remoteAppsOptions options;
  options.port = server->port();
  options.version = "test";
  options.waitMs = 5;
  options.clock = &testClock;
  options.limits.maxMessage = 64;
  client = std::make_unique<remoteAppsClient>(options, keys);
  client->start();
  size_t attempts = 1;
  auto answered = [&](const remoteAppsView&) {
    const size_t open = server->connectionCount();
    return server->records().size() >= attempts && open > 0 && server->face(open - 1)->approved();
  };
  ASSERT_TRUE(waitFor(answered));
  talk();
  ASSERT_TRUE(waitForState(connectionState::protocolFault));
  // The client closed the faulty session (and took the time of its end
  // before): only now may the clock move on.
  auto closed = [&](const remoteAppsView&) { return server->connectionCount() == 0; };
  ASSERT_TRUE(waitFor(closed));
  const uint32_t pauses[] = {1000, 2000, 4000};
  for (uint32_t pause : pauses) {
    SCOPED_TRACE(pause);
    // Not a moment before the pause is over.
    gNow += pause - 1;
    EXPECT_FALSE(waitFor([&](const remoteAppsView&) { return server->records().size() > attempts; }, 200));
    gNow += 1;
    ++attempts;
    ASSERT_TRUE(waitFor(answered));
    talk();
    ASSERT_TRUE(waitFor(closed));
  }
}

TEST(RemoteAppsLinkPeer, AListenerThatIsNotRemoteAppsIsTsNotRunning) {
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(listener.IsValid()) << error;
  MemoryKeys keys;
  remoteAppsOptions options;
  options.port = listener.LocalPort();
  options.waitMs = 5;
  options.clock = &testClock;
  remoteAppsClient client(options, keys);
  client.start();
  platform::Socket peer;
  for (int i = 0; i < 500 && !peer.IsValid(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peer = listener.Accept();
  }
  ASSERT_TRUE(peer.IsValid());
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
  peer.Send(answer.data(), answer.size());
  remoteAppsView view;
  bool seen = false;
  for (int i = 0; i < 500 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.takeView(view);
    seen = view.connection == connectionState::notRunning && !client.answering();
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(keys.stores, 0);
  client.stop();
}

// The same lively world through each wire: every settled view is the same.
struct WireCase {
  // Printed when the case fails, as the views alone do not tell which wire gave them.
  const char* name;
  remoteAppsConfig config;
};

std::vector<std::string> playAndRecord(simWorldRunner& world, remoteAppsConfig config) {
  const char* kScenario =
      "server \"Wire Server\"\n"
      "channel 2 \"R\xE4um\" parent 1\n"
      "join 7 Alice channel 1\n"
      "at 2 join 8 Bob channel 1\n"
      "at 3 speak 8 on\n"
      "at 4 flags user 0x18\n"
      "at 5 move 8 channel 2\n"
      "at 6 rename 7 Alicia\n"
      "at 7 speak 8 off\n"
      "at 8 leave 7\n"
      "at 9 state disconnected\n"
      "at 10 state connected\n"
      "at 11 server Renamed\n";
  std::string error;
  EXPECT_TRUE(world.loadScenario(kScenario, error)) << error;
  remoteAppsServer server(world, std::move(config));
  EXPECT_TRUE(server.listen(0, error)) << error;
  MemoryKeys keys;
  remoteAppsOptions options;
  options.port = server.port();
  options.waitMs = 5;
  remoteAppsClient client(options, keys);
  client.start();
  remoteAppsView view;
  std::vector<std::string> seen;
  EXPECT_TRUE(server.pumpUntil([&] { return server.face(0) != nullptr && server.face(0)->approved(); },
                               5000, 0));
  for (int poll = 0; poll < 12; ++poll) {
    if (poll > 0) server.advancePoll();
    EXPECT_TRUE(server.settle(5000, 0)) << poll;
    client.takeView(view);
    std::string line = platform::Utf16ToUtf8(std::u16string(connectionStateText(view.connection))) + "|" + view.serverName + "|" + view.channelName + "|" +
                       view.nickname + "|" + (view.away ? "away" : "") + (view.inputMuted ? "muted" : "");
    for (const auto& p : view.channelPeople) line += "|" + p.name + (p.talking ? "*" : "");
    line += " /";
    for (const auto& p : view.serverPeople) line += " " + p.name;
    seen.push_back(line);
  }
  client.stop();
  return seen;
}

TEST(RemoteAppsWire, EveryWireGivesTheSameViews) {
  simWorldRunner world;
  const std::vector<std::string> plain = playAndRecord(world, {});
  // Stops the test before the fixed indexes below could reach past the end.
  ASSERT_EQ(plain.size(), 12u);
  // Bob joined at 2 and talks since 3, and flags 0x18 at 4 give both away and muted. Alice is not
  // Alicia until 6.
  EXPECT_EQ(plain[4], "Connected|Wire Server|Lobby|Me|awaymuted|Me|Alice|Bob* / Me Alice Bob");
  // Disconnected, each part but the text is empty: old names must not stay in the view.
  EXPECT_EQ(plain[9], "Disconnected|||| /");
  // After the reconnect Bob is still in the channel he moved to at 5, so he is only in the
  // server's list. Alice left at 8, and the user's flags lasted through the break.
  EXPECT_EQ(plain[11], "Connected|Renamed|Lobby|Me|awaymuted|Me / Me Bob");

  std::vector<WireCase> cases(7);
  cases[0].name = "ids as strings, flags as 0/1";
  cases[0].config.style = valueStyle::strings;
  cases[1].name = "writes of 7 bytes";
  cases[1].config.faults.splitWritesAt = 7;
  cases[2].name = "messages in frames of 16 bytes with pings between";
  cases[2].config.faults.fragmentFrames = 16;
  cases[2].config.faults.pingBetween = true;
  cases[3].name = "unknown events between";
  cases[3].config.faults.unknownEvents = true;
  cases[4].name = "optional fields left out";
  cases[4].config.faults.sparseFields = true;
  cases[5].name = "a large snapshot";
  // Large, but still accepted; the 100000 of the test above are refused.
  cases[5].config.faults.extraClients = 4000;
  cases[6].name = "all at once";
  // Combines the other kinds of wire, except small writes and the large snapshot, to catch faults
  // that show only together.
  cases[6].config.style = valueStyle::strings;
  cases[6].config.faults.fragmentFrames = 100;
  cases[6].config.faults.pingBetween = true;
  cases[6].config.faults.unknownEvents = true;
  cases[6].config.faults.sparseFields = true;
  for (auto& c : cases) {
    std::vector<std::string> seen = playAndRecord(world, c.config);
    if (c.config.faults.extraClients > 0) {
      // The filler sits in a channel of its own: only the server roster differs.
      for (auto& line : seen) line = line.substr(0, line.find(" /"));
      // A copy is cut, because the cases after this one compare with the whole lines.
      std::vector<std::string> expected = plain;
      for (auto& line : expected) line = line.substr(0, line.find(" /"));
      EXPECT_EQ(seen, expected) << c.name;
      continue;
    }
    EXPECT_EQ(seen, plain) << c.name;
  }
}

}  // namespace

}  // namespace Murmurel::test
