// The whole applet as a process over ClientQuery: started with /Client=ts3
// and the port and key in its settings, it reaches the ClientQuery
// simulator (a process of its own), shows the server's page, and a soft
// button press goes to the simulator as a clientupdate, whose answer comes
// back as the muted page. On Windows both run under Wine.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/expected_page.h"

namespace Murmurel::test {

namespace {

using Murmurel::sim::textFrame;

constexpr uint32_t kWaitMs = 60000;
const char kSimKey[] = "SIMK-EY00-0000-0000";

uint16_t freePort() {
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(0, error);
  return listener.LocalPort();
}

TEST(AppletOverClientQuery, ThePageAndAMuteToggleGoThroughTheSimulator) {
  // Button 1 pressed over reads 25 to 27.
  AppletRun run(RunSetup{"state notrunning\n", "25+3=1", {"/Client=ts3"}});
  uint16_t port = freePort();
  ASSERT_NE(port, 0);
  // A simulator already running (MURMUREL_CQSIM_PORT: the Windows tests
  // meet the Linux one, running natively), else one of this build's,
  // serving its standard world.
  const std::optional<std::string> running = platform::EnvironmentValue("MURMUREL_CQSIM_PORT");
  platform::ChildProcess simulator;
  if (running && !running->empty()) {
    port = static_cast<uint16_t>(std::stoi(*running));
  } else {
    simulator = platform::ChildProcess::Start(platform::ProgramDirectory() + MURMUREL_CQSIM_FILE,
                                              {"-", std::to_string(port), "-"});
    ASSERT_TRUE(simulator.IsValid());
  }
  platform::RegistryKey key =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
  ASSERT_TRUE(key.SetDword(u"ClientQueryPort", port));
  ASSERT_TRUE(key.SetString(u"ClientQueryKey", platform::Utf8ToUtf16(kSimKey)));
  ASSERT_TRUE(run.start());

  const std::vector<textFrame> frames = run.waitForFrames(60, kWaitMs);
  if (simulator.IsValid()) simulator.Kill();
  ASSERT_GE(frames.size(), 50u);
  const pixels page =
      drawPage(PageContent{{u"Murmurel Test Server", u"Lobby (1)", u"", u""}, true, false});
  const pixels muted = drawPage(PageContent{{u"Mic Muted", u"Lobby (1)", u"", u""}, true, false});
  std::size_t firstPage = frames.size();
  std::size_t firstMuted = frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const pixels seen = pixelsOf(frames[i]);
    if (seen == page && firstPage == frames.size()) firstPage = i;
    if (seen == muted && firstMuted == frames.size()) firstMuted = i;
  }
  ASSERT_LT(firstPage, frames.size()) << "the server's page never came";
  ASSERT_LT(firstMuted, frames.size()) << "the mute toggle never came back";
  EXPECT_LT(firstPage, firstMuted);
  // Muted stays: nothing pressed it again.
  EXPECT_EQ(pixelsOf(frames.back()), muted);

  // The log tells the client chosen and the session's steps, never the key.
  std::ifstream log(run.diagnosticLogFile(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("voice client: ts3"), std::string::npos) << text;
  EXPECT_NE(text.find("ClientQuery authenticated"), std::string::npos) << text;
  EXPECT_EQ(text.find(kSimKey), std::string::npos);
}

}  // namespace

}  // namespace Murmurel::test
