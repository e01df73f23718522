// While TeamSpeak 2's library answers, the automatic choice switches the
// ClientQuery and Remote Apps clients off; their threads then sleep until
// switched on again, rather than waking several times a second for
// nothing, and once switched on they try at once. The wake-ups are the
// kernel's own count of a thread's sleeps (voluntary context switches).
#include "app/auto_client.h"
#include "settings/settings.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/ts5_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "sim/clientquery/clientquery_server.h"
#include "sim/teamspeak/control.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/thread_sleeps_posix.h"

namespace Murmurel::test {

namespace {

bool acceptsWithin(platform::Socket& listener, int milliseconds) {
  platform::PollRequest request;
  request.socket = &listener;
  request.wantRead = true;
  if (platform::PollSockets(&request, 1, milliseconds) == 0) return false;
  return listener.Accept().IsValid();
}

TEST(IdleClients, SwitchedOffTheyDoNotWakeAndSwitchedOnTheyTryAtOnce) {
  RegistrySandbox registry{{std::u16string(Murmurel::kSettingsKeyPath)}};
  sim::control ts2;
  ASSERT_TRUE(ts2.loaded());
  ts2.reset();
  ASSERT_TRUE(ts2.loadScenarioText("server \"Two\"\n").empty());
  sim::clientQueryServer server;
  std::string error;
  ASSERT_TRUE(server.start(0, &error)) << error;
  platform::Socket remoteApps = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(remoteApps.IsValid()) << error;

  const std::set<std::string> before = threadIds();
  ts3Client::options options;
  options.port = server.port();
  options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
  options.firstPauseMs = 0;
  options.active = false;
  std::vector<autoClient::candidate> candidates;
  candidates.push_back({std::make_unique<ts2Client>(), true, "TeamSpeak 2"});
  candidates.push_back({std::make_unique<ts3Client>(std::move(options)), false, "ClientQuery"});
  candidates.push_back(
      {std::make_unique<ts5Client>(ts5Client::defaultOptions(remoteApps.LocalPort())), false,
       "Remote Apps"});
  autoClient choice(std::move(candidates));
  voiceSnapshot snapshot;
  snapshot.beginPass();
  choice.fill(voiceRequest{}, snapshot);
  ASSERT_EQ(snapshot.serverName, u"Two");

  std::set<std::string> clientThreads;
  for (const std::string& id : threadIds()) {
    if (before.count(id) == 0) clientThreads.insert(id);
  }
  ASSERT_EQ(clientThreads.size(), 2u) << "one thread each for ClientQuery and Remote Apps";
  // Remote Apps may have tried once before the choice switched it off.
  while (acceptsWithin(remoteApps, 100)) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  std::map<std::string, long> sleeps;
  for (const std::string& id : clientThreads) sleeps[id] = sleepsOf(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  for (const std::string& id : clientThreads) {
    // Before, one thread woke every 200 ms and the other every 50 ms.
    EXPECT_LE(sleepsOf(id) - sleeps[id], 1) << "thread " << id << " woke while switched off";
  }
  EXPECT_EQ(server.accepted(), 0);

  // TeamSpeak 2's client gone: both are switched on and try within a
  // second, far sooner than the longest sleep of a switched-off thread.
  ts2.setState(sim::control::notRunning);
  snapshot.beginPass();
  choice.fill(voiceRequest{}, snapshot);
  EXPECT_TRUE(acceptsWithin(remoteApps, 1000)) << "Remote Apps did not try";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (server.accepted() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(server.accepted(), 1) << "ClientQuery did not try";
  server.stop();
  ts2.reset();
}

}  // namespace

}  // namespace Murmurel::test
