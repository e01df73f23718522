// The whole applet with /Client=ts5 against the Remote Apps simulator,
// which this test program hosts (on Windows under Wine, the applet too):
// the page asks the user to allow Murmurel, the simulated client approves
// after a second, the page shows the server, and soft button 1, bound in
// the simulated client, mutes the microphone there. The key the client
// issued is stored; neither it nor any message reaches the log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/expected_page.h"

namespace Murmurel::test {

namespace {

using namespace Murmurel::sim;

constexpr uint32_t kWaitMs = 60000;
constexpr int32_t kMicMuted = 0x10;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RemoteAppsApplet, AllowedAfterWaitingThenABoundButtonMutes) {
  simWorldRunner world;
  std::string error;
  ASSERT_TRUE(world.loadScenario("server \"E2E Server\"\njoin 2 Alice channel 1\n", error)) << error;
  remoteAppsConfig config;
  config.approval = approvalMode::delayed;
  config.approvalDelayMs = 1000;
  config.bindings["Murmurel.ToggleMic"] = boundAction::toggleMic;
  remoteAppsServer server(world, config);
  ASSERT_TRUE(server.listen(0, error)) << error;

  // Button 1 pressed once the page is up: reads go 20 a second then.
  AppletRun run(RunSetup{"", "60+3=1", {"/Client=ts5"}});
  {
    platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetDword(u"RemoteAppsPort", server.port()));
  }
  ASSERT_TRUE(run.start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  auto muted = [&] {
    const simPlayer* user = world.world.user();
    return user != nullptr && (user->flags & kMicMuted) != 0;
  };
  while (!muted() && std::chrono::steady_clock::now() < deadline) server.pump(10, platform::TickCount());
  ASSERT_TRUE(muted()) << "the bound button did not reach the simulated client";
  const faceRecord record = server.records().back();
  EXPECT_EQ(record.identifier, "murmurel");
  EXPECT_EQ(record.name, "Murmurel");
  EXPECT_FALSE(record.sentKey);
  ASSERT_GE(record.buttons.size(), 2u);
  EXPECT_EQ(record.buttons[0], "Murmurel.ToggleMic down");
  EXPECT_EQ(record.buttons[1], "Murmurel.ToggleMic up");

  // The pages the LCD manager got: waiting, then the server, then muted.
  const pixels waiting = drawPage(PageContent{
      {std::u16string(Murmurel::kVersionString) + u" - Allow in TS", u"", u"", u"Allow Murmurel in TeamSpeak"},
      false,
      false});
  const pixels connected = drawPage(PageContent{{u"E2E Server", u"Lobby (2)", u"", u""}, true, false});
  const pixels mutedPage = drawPage(PageContent{{u"Mic Muted", u"Lobby (2)", u"", u""}, true, false});
  std::vector<std::string> runs;
  for (int tries = 0; tries < 100; ++tries) {
    runs.clear();
    for (const auto& frame : run.frames()) {
      const pixels seen = pixelsOf(frame);
      const char* name = seen == waiting     ? "waiting"
                         : seen == connected ? "connected"
                         : seen == mutedPage ? "muted"
                                             : nullptr;
      if (name != nullptr && (runs.empty() || runs.back() != name)) runs.emplace_back(name);
    }
    if (!runs.empty() && runs.back() == "muted") break;
    server.pump(50, platform::TickCount());
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"waiting", "connected", "muted"}));

  // The key is kept; the log tells the story without it.
  platform::RegistryKey key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  std::optional<platform::RegistryValue> stored = key.Query(u"RemoteAppsKey");
  ASSERT_TRUE(stored.has_value());
  std::optional<std::u16string> text = platform::ValueAsString(*stored);
  const std::string issued = server.face(0) != nullptr ? server.face(0)->issuedKey() : std::string();
  EXPECT_TRUE(text && platform::Utf16ToUtf8(*text) == issued && !issued.empty())
      << "RemoteAppsKey is not the key the client issued";
  run.process().Kill();
  std::string log;
  for (int tries = 0; tries < 50 && log.find("approved") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = readFile(run.diagnosticLogFile());
  }
  EXPECT_NE(log.find("Remote Apps reached on 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("Remote Apps: waiting for approval"), std::string::npos) << log;
  EXPECT_NE(log.find("Remote Apps: approved, new key stored"), std::string::npos) << log;
  EXPECT_TRUE(issued.empty() || log.find(issued) == std::string::npos) << "the key is in the log";
}

}  // namespace

}  // namespace Murmurel::test
