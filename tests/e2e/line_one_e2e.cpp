// The whole applet as a process against a voice client with several server
// tabs (scenarios/tabs.txt) and one that loses its server twice
// (reconnect.txt), one poll every 200 ms from the applet's first
// connection: through ClientQuery and through Remote Apps, line 1 of the
// page, read from the mirror's /state.json, follows the tab in front as the
// user switches, a tab connects later and comes in front, drops and comes
// back, the first tab reconnects, and the server goes and comes back. On
// Windows murmurel.exe runs under Wine and the simulators natively
// (scripts/with-native-simulators.sh).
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

// Line 1 of a page not connected, as one text.
const char kNotConnected[] = "(not connected)";

struct frontsCase {
  const char* client;        // the /Client= argument
  const char* scenario;      // in scenarios/
  const char* portVariable;  // where the native simulator's port is given
  const char16_t* portSetting;
  // Line 1 in the order it must come, its count left out; kNotConnected
  // for a page not connected (only when listed).
  std::vector<std::string> fronts;
};

// tabs.txt: the second tab's user mutes the microphone there at poll 15, so
// from then on that tab's line 1 is "Mic Muted".
const std::vector<std::string> kTabFronts = {
    "First Server", "Second Server", "Mic Muted", "First Server", "Third Server", "First Server",
    "Third Server", "Mic Muted",     "First Server", "Mic Muted", "First Server"};
const std::vector<std::string> kReconnectFronts = {"Reconnect Server", kNotConnected, "Reconnect Server",
                                                   kNotConnected, "Reconnect Server"};

// Line 1 as one of the case's texts, or empty for another (what connecting
// shows before the first page, or a page not connected where none is
// listed).
std::string frontOf(const frontsCase& c, const nlohmann::json& state) {
  if (!state.is_object() || !state.contains("lines") || !state["lines"].is_array() || state["lines"].empty() ||
      !state["lines"][0].is_string()) {
    return std::string();
  }
  const std::string text =
      state.value("connected", false) ? state["lines"][0].get<std::string>() : std::string(kNotConnected);
  const std::string front = text.substr(0, text.rfind(" ("));
  for (const std::string& known : c.fronts) {
    if (text == known || front == known) return known;
  }
  return std::string();
}

class LineOne : public testing::TestWithParam<frontsCase> {};

TEST_P(LineOne, FollowsTheTabInFrontAndTheServerState) {
  const frontsCase& c = GetParam();
  const uint16_t mirror = freePort();
  ASSERT_NE(mirror, 0);
  uint16_t port = freePort();
  // The Windows tests meet the Linux simulators running natively; else
  // this build's own, started here.
  const std::optional<std::string> running = platform::EnvironmentValue(c.portVariable);
  platform::ChildProcess simulator;
  const std::string scenario = platform::ProgramDirectory() + "scenarios/" + c.scenario;
  if (running && !running->empty()) {
    port = static_cast<uint16_t>(std::stoi(*running));
  } else if (std::string(c.client) == "ts3") {
    simulator = platform::ChildProcess::Start(
        platform::ProgramDirectory() + MURMUREL_CQSIM_FILE,
        {scenario, std::to_string(port), "-", "--interval", "200", "--wait-for-client"});
  } else {
    simulator = platform::ChildProcess::Start(
        platform::ProgramDirectory() + MURMUREL_RASIM_FILE,
        {"--port", std::to_string(port), "--scenario", scenario, "--poll-ms", "200", "--style", "recorded",
         "--names-in-info", "--wait-for-client"});
  }
  ASSERT_TRUE(simulator.IsValid() || (running && !running->empty()));

  AppletRun run(RunSetup{"state notrunning\n", "",
                         {std::string("/Client=") + c.client, "/Mirror=" + std::to_string(mirror)}});
  platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
  ASSERT_TRUE(key.SetDword(c.portSetting, port));
  ASSERT_TRUE(key.SetString(u"ClientQueryKey", u"SIMK-EY00-0000-0000"));
  ASSERT_TRUE(run.start());

  // The scenarios last some 62 polls (13 s) from the first connection;
  // generous for the first start of a program under Wine.
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::optional<std::chrono::steady_clock::time_point> complete;
  while (std::chrono::steady_clock::now() < deadline) {
    const HttpReply state = exchangeHttp(mirror, requestText("GET", "/state.json", mirror), 2000);
    const std::string front =
        state.status == 200 ? frontOf(c, nlohmann::json::parse(state.body, nullptr, false)) : std::string();
    // What comes before the first page is not counted.
    const bool started = !seen.empty() || (!front.empty() && front != kNotConnected);
    if (started && !front.empty() && (seen.empty() || seen.back() != front)) seen.push_back(front);
    // A while longer once all came, so that one too many shows.
    if (!complete && seen == c.fronts) complete = std::chrono::steady_clock::now();
    if (complete && std::chrono::steady_clock::now() - *complete > std::chrono::seconds(2)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  if (simulator.IsValid()) simulator.Kill();
  EXPECT_EQ(seen, c.fronts);
}

INSTANTIATE_TEST_SUITE_P(
    BothClients, LineOne,
    testing::Values(
        frontsCase{"ts3", "tabs.txt", "MURMUREL_CQSIM_TABS_PORT", u"ClientQueryPort", kTabFronts},
        frontsCase{"ts5", "tabs.txt", "MURMUREL_RASIM_TABS_PORT", u"RemoteAppsPort", kTabFronts},
        frontsCase{"ts3", "reconnect.txt", "MURMUREL_CQSIM_RECONNECT_PORT", u"ClientQueryPort",
                   kReconnectFronts},
        frontsCase{"ts5", "reconnect.txt", "MURMUREL_RASIM_RECONNECT_PORT", u"RemoteAppsPort",
                   kReconnectFronts}),
    [](const testing::TestParamInfo<frontsCase>& param) {
      std::string name = std::string(param.param.client) + "_" + param.param.scenario;
      return name.substr(0, name.find('.'));
    });

}  // namespace

}  // namespace Murmurel::test
