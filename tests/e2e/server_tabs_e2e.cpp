// The whole applet as a process against a voice client with several server
// tabs (scenarios/tabs.txt, one poll every 200 ms from the applet's first
// connection): through ClientQuery and through Remote Apps, line 1 of the
// page, read from the mirror's /state.json, follows the tab in front as the
// user switches, a tab connects later and comes in front, drops and comes
// back, and the first tab reconnects. On Windows murmurel.exe runs under
// Wine and the simulators natively (scripts/with-native-simulators.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "tests/e2e/applet_run.h"
#include "tests/support/http_exchange.h"

namespace Murmurel::test {

namespace {

uint16_t freePort() {
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(0, error);
  return listener.LocalPort();
}

// Line 1 as the scenario's tabs make it, in the order they come in front:
// the second tab's user mutes the microphone there at poll 15, so from then
// on that tab's line 1 is "Mic Muted".
const std::vector<std::string> kFronts = {
    "First Server", "Second Server", "Mic Muted", "First Server", "Third Server", "First Server",
    "Third Server", "Mic Muted",     "First Server", "Mic Muted", "First Server"};

// Line 1 without its count, when it names one of the tabs; else empty
// (the texts of connecting, before the first page).
std::string frontOf(const std::string& line) {
  std::string text = line.substr(0, line.rfind(" ("));
  for (const std::string& known : kFronts) {
    if (text == known) return text;
  }
  return std::string();
}

struct tabsCase {
  const char* client;        // the /Client= argument
  const char* portVariable;  // where the native simulator's port is given
  const char16_t* portSetting;
};

class ServerTabs : public testing::TestWithParam<tabsCase> {};

TEST_P(ServerTabs, LineOneFollowsTheTabInFront) {
  const tabsCase& c = GetParam();
  const uint16_t mirror = freePort();
  ASSERT_NE(mirror, 0);
  uint16_t port = freePort();
  // The Windows tests meet the Linux simulators running natively; else
  // this build's own, started here.
  const std::optional<std::string> running = platform::EnvironmentValue(c.portVariable);
  platform::ChildProcess simulator;
  const std::string scenario = platform::ProgramDirectory() + "scenarios/tabs.txt";
  if (running && !running->empty()) {
    port = static_cast<uint16_t>(std::stoi(*running));
  } else if (std::string(c.client) == "ts3") {
    simulator = platform::ChildProcess::Start(
        platform::ProgramDirectory() + MURMUREL_CQSIM_FILE,
        {scenario, std::to_string(port), "-", "--interval", "200", "--wait-for-client"});
  } else {
    simulator = platform::ChildProcess::Start(
        platform::ProgramDirectory() + MURMUREL_RASIM_FILE,
        {"--port", std::to_string(port), "--scenario", scenario, "--poll-ms", "200", "--wait-for-client"});
  }
  ASSERT_TRUE(simulator.IsValid() || (running && !running->empty()));

  AppletRun run(RunSetup{"state notrunning\n", "",
                         {std::string("/Client=") + c.client, "/Mirror=" + std::to_string(mirror)}});
  platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
  ASSERT_TRUE(key.SetDword(c.portSetting, port));
  ASSERT_TRUE(key.SetString(u"ClientQueryKey", u"SIMK-EY00-0000-0000"));
  ASSERT_TRUE(run.start());

  // The tab scenario lasts some 62 polls (13 s) from the first connection;
  // generous for the first start of a program under Wine.
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::optional<std::chrono::steady_clock::time_point> complete;
  while (std::chrono::steady_clock::now() < deadline) {
    const HttpReply state = exchangeHttp(mirror, requestText("GET", "/state.json", mirror), 2000);
    const nlohmann::json body = nlohmann::json::parse(state.body, nullptr, false);
    if (state.status == 200 && body.is_object() && body.contains("lines") && body["lines"].is_array() &&
        !body["lines"].empty() && body["lines"][0].is_string()) {
      const std::string front = frontOf(body["lines"][0].get<std::string>());
      if (!front.empty() && (seen.empty() || seen.back() != front)) seen.push_back(front);
    }
    // A while longer once all came, so that a tab in front too many shows.
    if (!complete && seen == kFronts) complete = std::chrono::steady_clock::now();
    if (complete && std::chrono::steady_clock::now() - *complete > std::chrono::seconds(2)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  if (simulator.IsValid()) simulator.Kill();
  EXPECT_EQ(seen, kFronts);
}

INSTANTIATE_TEST_SUITE_P(BothClients, ServerTabs,
                         testing::Values(tabsCase{"ts3", "MURMUREL_CQSIM_TABS_PORT", u"ClientQueryPort"},
                                         tabsCase{"ts5", "MURMUREL_RASIM_TABS_PORT", u"RemoteAppsPort"}),
                         [](const testing::TestParamInfo<tabsCase>& param) {
                           return std::string(param.param.client);
                         });

}  // namespace

}  // namespace Murmurel::test
