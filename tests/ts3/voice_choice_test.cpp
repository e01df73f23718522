// The automatic choice between TeamSpeak 2's library (its stand-in) and
// ClientQuery (the simulator): the library while its client runs, else
// ClientQuery once it answers, kept while it answers, and back when it
// goes.
#include "app/auto_client.h"
#include "settings/settings.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/ts5_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "sim/clientquery/clientquery_server.h"
#include "sim/teamspeak/control.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

class VoiceChoice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ts2.loaded());
    ts2.reset();
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    Murmurel::ts3Client::options options;
    options.port = server.port();
    options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
    options.firstPauseMs = 0;
    options.active = false;
    auto cq = std::make_unique<Murmurel::ts3Client>(std::move(options));
    ts3 = cq.get();
    // Remote Apps on a port nothing listens on: the third candidate never
    // answers here.
    const uint16_t silentPort = silent.port();
    std::vector<Murmurel::autoClient::candidate> candidates;
    candidates.push_back({std::make_unique<Murmurel::ts2Client>(), true, "TeamSpeak 2"});
    candidates.push_back({std::move(cq), false, "ClientQuery"});
    candidates.push_back(
        {std::make_unique<Murmurel::ts5Client>(Murmurel::ts5Client::defaultOptions(silentPort)),
         false, "Remote Apps"});
    choice = std::make_unique<Murmurel::autoClient>(std::move(candidates));
  }
  void TearDown() override {
    choice.reset();
    server.stop();
    ts2.reset();
  }

  // One pass's snapshot, after ClientQuery's thread has settled.
  Murmurel::voiceSnapshot& pass() {
    for (int round = 0; round < 1000 && !server.quiescent(); ++round) std::this_thread::yield();
    EXPECT_TRUE(ts3->settleForTesting(5000));
    snapshot.beginPass();
    choice->fill(Murmurel::voiceRequest{}, snapshot);
    return snapshot;
  }

  RegistrySandbox registry{{std::u16string(Murmurel::kSettingsKeyPath)}};
  ReservedPort silent;
  Murmurel::sim::control ts2;
  Murmurel::sim::clientQueryServer server;
  Murmurel::ts3Client* ts3 = nullptr;
  std::unique_ptr<Murmurel::autoClient> choice;
  Murmurel::voiceSnapshot snapshot;
};

TEST_F(VoiceChoice, TheLibraryWhileItsClientRunsElseClientQueryKeptWhileItAnswers) {
  ASSERT_TRUE(ts2.loadScenarioText("server \"Two\"\n").empty());
  std::string error;
  ASSERT_TRUE(server.loadScenario("server \"Three\"\n", error)) << error;
  EXPECT_EQ(pass().serverName, u"Two");
  EXPECT_STREQ(choice->name(), "ts2");
  // ClientQuery is not even tried while TeamSpeak 2 runs.
  EXPECT_EQ(server.accepted(), 0);

  // Switched on by this pass, ClientQuery's thread may already have its
  // greeting when the pass asks whether it answers (a loaded machine lets
  // it run first); else the pass says nothing runs, and the next one finds
  // ClientQuery answering.
  ts2.setState(Murmurel::sim::control::notRunning);
  const Murmurel::connectionState state = pass().connection.state;
  if (std::string(choice->name()) != "ts3") {
    EXPECT_EQ(state, Murmurel::connectionState::notRunning);
    EXPECT_STREQ(choice->name(), "none");
  }
  EXPECT_EQ(pass().serverName, u"Three");
  EXPECT_TRUE(snapshot.connected);
  EXPECT_STREQ(choice->name(), "ts3");

  // Kept while it answers, even with TeamSpeak 2 back.
  ts2.setState(Murmurel::sim::control::connected);
  EXPECT_EQ(pass().serverName, u"Three");
  EXPECT_STREQ(choice->name(), "ts3");

  // ClientQuery gone: TeamSpeak 2 again, at once.
  server.stop();
  EXPECT_EQ(pass().serverName, u"Two");
  EXPECT_STREQ(choice->name(), "ts2");
  EXPECT_TRUE(snapshot.connected);
}

}  // namespace

}  // namespace Murmurel::test
