// A server of 100,000 clients through the ClientQuery simulator: its
// client list comes as one line of megabytes, which the client takes
// entry by entry. The connection stays, the page shows the server with
// the model's bound of clients (the user's own among them, though the
// list names it last), and the events of tracked clients reach the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "sim/clientquery/clientquery_server.h"
#include "teamspeak/clients/ts3/cq_session.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/clientquery_settle.h"

namespace Murmurel::test {

namespace {

class LargeServer : public AppletLoop {
 protected:
  static void settle(Murmurel::sim::clientQueryServer& server, Murmurel::ts3Client& client) {
    const char* unsettled = settleClientQuery(server, client);
    ASSERT_EQ(unsettled, nullptr) << unsettled;
  }
  std::vector<std::string> logged() {
    std::lock_guard<std::mutex> lock(logMutex);
    return log;
  }
  std::string line(AppletParts& applet, std::size_t which) {
    return platform::Utf16ToUtf8(applet.loop->lineText(which));
  }

  std::mutex logMutex;
  std::vector<std::string> log;
};

TEST_F(LargeServer, AHundredThousandClientsKeepTheConnectionAndThePage) {
  // The crowd shares the user's channel; the user's id comes after all of
  // theirs, so the list names the user last.
  const char kScenario[] =
      "channel 1 Lobby\n"
      "user 200000 Me channel 1\n"
      "crowd 2 100000 channel 1\n"
      "at 2 speak 3 on\n"
      "at 3 leave 4\n";
  Murmurel::sim::clientQueryServer server;
  std::string error;
  ASSERT_TRUE(server.start(0, &error)) << error;
  ASSERT_TRUE(server.loadScenario(kScenario, error)) << error;
  Murmurel::ts3Client::options options;
  options.port = server.port();
  options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
  options.firstPauseMs = 0;
  options.log = [this](const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    log.push_back(text);
  };
  auto client = std::make_unique<Murmurel::ts3Client>(std::move(options));
  Murmurel::ts3Client* ts3 = client.get();
  AppletParts applet(Murmurel::startTsLink(std::move(client)));
  applet.link->settings.trackServerUsers = true;
  for (int pass = 0; pass < 6; ++pass) {
    if (applet.lcd->IsDeviceOpen()) server.advancePoll();
    settle(server, *ts3);
    applet.loop->runPass();
  }
  EXPECT_TRUE(applet.info.connected) << line(applet, 0);
  // The counts stop at the model's bound: the others of the 4,096 tracked.
  const std::string others = "(" + std::to_string(Murmurel::cqSession::kMostClients - 1) + ")";
  EXPECT_NE(line(applet, 0).find(others), std::string::npos) << line(applet, 0);
  EXPECT_EQ(line(applet, 1), "Lobby " + others);
  // A tracked client's talk and leave events reach the page.
  EXPECT_EQ(line(applet, 2), "Crowd 3");
  EXPECT_NE(line(applet, 3).find("-Crowd 4"), std::string::npos) << line(applet, 3);
  const std::vector<std::string> notes = logged();
  const std::string read = "ClientQuery: server tab 1 read (100001 clients, " +
                           std::to_string(Murmurel::cqSession::kMostClients) + " tracked)";
  EXPECT_NE(std::find(notes.begin(), notes.end(), read), notes.end());
  // One connection all along: reached once, never refused a line.
  EXPECT_EQ(std::count(notes.begin(), notes.end(), std::string("ClientQuery reached")), 1);
  for (const std::string& note : notes) EXPECT_EQ(note.find("64 KiB"), std::string::npos) << note;
  applet.link.reset();
  server.stop();
}

}  // namespace

}  // namespace Murmurel::test
