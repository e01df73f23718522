// Both network clients on the connection driver, against their simulators
// over real loopback sockets, with the thread's longest sleep set to 10 s:
// connected and idle, the thread comes out of its wait only for what its
// keep-alive explains (and waiting for the user's approval, nothing); a
// press wakes it at once, so the simulator has the command long before
// that sleep would have ended.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "sim/clientquery/clientquery_server.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/remote_apps_client.h"
#include "teamspeak/clients/ts5/remote_apps_messages.h"
#include "tests/support/clientquery_settle.h"

namespace Murmurel::test {

namespace {

using steady = std::chrono::steady_clock;

constexpr uint32_t kLongSleepMs = 10000;
// Long enough for a periodic wake of the old kind (every 50 or 200 ms) to
// show many times, far shorter than either keep-alive.
constexpr auto kIdleStretch = std::chrono::milliseconds(1500);

// Rounds of the thread the keep-alive explains over a stretch: out for
// the keep-alive when it is due, in for its answer, each with the round
// after it; and one: the round that follows the last one that moved bytes
// before the stretch may fall in it.
uint64_t explainedRounds(std::chrono::milliseconds stretch, uint32_t keepAliveMs) {
  return 4 * static_cast<uint64_t>(stretch.count()) / keepAliveMs + 1;
}

TEST(QuietClients, ClientQueryIdleSleepsAndAPressWakesIt) {
  sim::clientQueryServer server;
  std::string error;
  ASSERT_TRUE(server.start(0, &error)) << error;
  ts3Client::options options;
  options.port = server.port();
  options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
  options.longestWaitMs = kLongSleepMs;
  ts3Client client(std::move(options));
  server.advancePoll();
  const auto connectedBy = steady::now() + std::chrono::seconds(5);
  while (!client.answers() && steady::now() < connectedBy) {
    ASSERT_EQ(settleClientQuery(server, client), nullptr);
  }
  ASSERT_EQ(settleClientQuery(server, client), nullptr);
  voiceSnapshot snapshot;
  snapshot.beginPass();
  client.fill(voiceRequest{}, snapshot);
  ASSERT_TRUE(snapshot.connected) << "not connected to the simulator";

  const uint64_t before = client.roundsForTesting();
  std::this_thread::sleep_for(kIdleStretch);
  EXPECT_LE(client.roundsForTesting() - before, explainedRounds(kIdleStretch, cqSession::kKeepAliveMs))
      << "the idle thread woke for nothing";

  const auto pressed = steady::now();
  client.toggleMic();
  bool reached = false;
  while (!reached && steady::now() - pressed < std::chrono::milliseconds(kLongSleepMs - 1000)) {
    for (const std::string& update : server.clientUpdates()) {
      reached = reached || update.find("client_input_muted=1") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(reached) << "the press waited for the thread's sleep to end";
  server.stop();
}

class memoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  bool store(const std::string& value) override {
    key = value;
    return true;
  }
  std::string key;
};

// The thread's rounds while the simulator is served for the idle stretch.
uint64_t roundsOverIdleStretch(sim::remoteAppsServer& server, remoteAppsClient& client) {
  const uint64_t before = client.roundsForTesting();
  const auto until = steady::now() + kIdleStretch;
  while (steady::now() < until) server.pump(20, 0);
  return client.roundsForTesting() - before;
}

TEST(QuietClients, RemoteAppsIdleSleepsAndAPressWakesIt) {
  sim::simWorldRunner world;
  sim::remoteAppsConfig config;
  config.approval = sim::approvalMode::manual;
  sim::remoteAppsServer server(world, config);
  std::string error;
  ASSERT_TRUE(server.listen(0, error)) << error;
  memoryKeys keys;
  remoteAppsOptions options;
  options.port = server.port();
  options.version = "test";
  options.waitMs = static_cast<int>(kLongSleepMs);
  remoteAppsClient client(options, keys);
  client.start();
  // Waiting for the user's approval, which may take minutes, the thread
  // waits for the answer, not in a loop.
  ASSERT_TRUE(server.pumpUntil(
      [&] { return server.connectionCount() == 1 && server.face(0)->waiting(); }, 5000, 0));
  EXPECT_LE(roundsOverIdleStretch(server, client), explainedRounds(kIdleStretch, kQuietPingMs))
      << "the waiting thread woke for nothing";
  server.approvePending();
  ASSERT_TRUE(server.pumpUntil([&] { return server.face(0)->approved(); }, 5000, 0));
  ASSERT_TRUE(server.settle(5000, 0));

  EXPECT_LE(roundsOverIdleStretch(server, client), explainedRounds(kIdleStretch, kQuietPingMs))
      << "the idle thread woke for nothing";

  const auto pressed = steady::now();
  client.pressMic();
  const std::string down = std::string(kMicButtonName) + " down";
  EXPECT_TRUE(server.pumpUntil(
      [&] {
        const std::vector<sim::faceRecord> records = server.records();
        for (const std::string& button : records.at(0).buttons) {
          if (button == down) return true;
        }
        return false;
      },
      static_cast<int>(kLongSleepMs) - 1000, 0))
      << "the press waited for the thread's sleep to end";
  EXPECT_LT(steady::now() - pressed, std::chrono::milliseconds(kLongSleepMs));
  client.stop();
}

// A wait the system refuses (poll failing with no memory) returns at once:
// the thread sleeps the growing pause instead of asking again at once.
TEST(QuietClients, ARefusedWaitSleepsInsteadOfSpinning) {
  // A port of our own that nothing listens on any more.
  uint16_t port = 0;
  {
    std::string error;
    platform::Socket reserved = platform::Socket::ListenLoopback(0, error);
    ASSERT_TRUE(reserved.IsValid()) << error;
    port = reserved.LocalPort();
  }
  for (const char* thread : {"ClientQuery", "Remote Apps"}) {
    SCOPED_TRACE(thread);
    platform::InjectedFailureForTesting noWait(platform::InjectedCall::Poll, thread);
    memoryKeys keys;
    std::unique_ptr<ts3Client> clientQuery;
    std::unique_ptr<remoteAppsClient> remoteApps;
    std::function<uint64_t()> rounds;
    if (std::string(thread) == "ClientQuery") {
      ts3Client::options options;
      options.port = port;
      options.longestWaitMs = kLongSleepMs;
      clientQuery = std::make_unique<ts3Client>(std::move(options));
      rounds = [&] { return clientQuery->roundsForTesting(); };
    } else {
      remoteAppsOptions options;
      options.port = port;
      options.version = "test";
      options.waitMs = static_cast<int>(kLongSleepMs);
      remoteApps = std::make_unique<remoteAppsClient>(options, keys);
      remoteApps->start();
      rounds = [&] { return remoteApps->roundsForTesting(); };
    }
    const auto until = steady::now() + kIdleStretch;
    while (noWait.Failures() == 0 && steady::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(noWait.Failures(), 0u) << "the thread never waited";
    const uint64_t before = rounds();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Pauses of 1 s, then 2 s: a round or two, not thousands.
    EXPECT_LE(rounds() - before, 3u) << "the thread spins on its refused wait";
    EXPECT_LE(noWait.Failures(), 4u);
  }
}

}  // namespace

}  // namespace Murmurel::test
