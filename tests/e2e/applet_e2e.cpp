// The whole applet as a process: the page it sends in each state, the
// alert of a join, a held soft button, what the first start leaves in the
// registry, a second copy and install mode. Every wait is bounded; every
// applet started is killed by the run that started it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/expected_page.h"

namespace Murmurel::test {

namespace {

using Murmurel::sim::textFrame;

constexpr uint32_t kNormal = 128;
constexpr uint32_t kAlert = 0x800000FF;
// Generous bounds: the first start of a program under Wine is slow.
constexpr uint32_t kWaitMs = 60000;

// The user "Me" and Alice in the Lobby of a server of our own.
const std::string kQuietServer =
    "server \"E2E Server\"\n"
    "join 2 Alice channel 1\n";

const PageContent kQuietPage{{u"E2E Server", u"Lobby (2)", u"", u""}, true, false};

std::optional<uint32_t> dword(const platform::RegistryKey& key, const std::u16string& name) {
  std::optional<platform::RegistryValue> value = key.Query(name);
  if (!value || value->type != platform::ValueType::Dword) return std::nullopt;
  return platform::ValueAsDword(*value);
}

// Frames from index 1 on: the first pass only opens the LCD.
std::vector<textFrame> pageFrames(std::vector<textFrame> frames) {
  if (!frames.empty()) frames.erase(frames.begin());
  return frames;
}

TEST(Applet, NotRunningPageAndTheFirstStartsSettings) {
  AppletRun run(RunSetup{"state notrunning\n", "", {}});
  ASSERT_TRUE(run.start());
  const std::vector<textFrame> frames = pageFrames(run.waitForFrames(3, kWaitMs));
  ASSERT_GE(frames.size(), 2u);
  const pixels expected = drawPage(
      PageContent{{std::u16string(Murmurel::kVersionString) + u" - TS Not Running", u"", u"", u""},
                  false,
                  false});
  for (const textFrame& frame : frames) {
    EXPECT_EQ(pixelsOf(frame), expected) << "frame " << frame.sequence;
    EXPECT_EQ(frame.priority, kNormal);
  }
  // Not connected: a pass a second (Wine's tick count moves in steps).
  EXPECT_GE(frames[1].tick - frames[0].tick, 900u);

  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  ASSERT_TRUE(key.IsOpen());
  for (const char16_t* name : {u"HideWhenTSClosed", u"ShowUserPerms", u"NoRegisterCallback",
                               u"HideAgedSpeakers", u"TrackServerUsers"}) {
    EXPECT_EQ(dword(key, name), 0u);
  }
  std::optional<platform::RegistryValue> version = key.Query(u"Version");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->type, platform::ValueType::String);
  EXPECT_EQ(platform::ValueAsString(*version), std::u16string(Murmurel::kVersionString));
  EXPECT_EQ(version->data.size(), (13u + 1u) * 2u);
}

TEST(Applet, ConnectedPageWithASpeaker) {
  AppletRun run(RunSetup{kQuietServer + "at 4 speak 2 on\n", "", {}});
  ASSERT_TRUE(run.start());
  const std::vector<textFrame> frames = pageFrames(run.waitForFrames(10, kWaitMs));
  ASSERT_GE(frames.size(), 9u);
  EXPECT_EQ(pixelsOf(frames[0]), drawPage(kQuietPage));
  EXPECT_EQ(pixelsOf(frames[8]),
            drawPage(PageContent{{u"E2E Server", u"Lobby (2)", u"Alice", u""}, true, true}));
  for (const textFrame& frame : frames) EXPECT_EQ(frame.priority, kNormal);

  const std::vector<std::string> log = run.logLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "connect 101 result 0 callback 1 name Murmurel by Olvane");
}

TEST(Applet, AJoinRaisesThePageForExactlySixtyFrames) {
  AppletRun run(RunSetup{kQuietServer + "at 20 join 3 Bob channel 1\n", "", {}});
  ASSERT_TRUE(run.start());
  const std::vector<textFrame> frames = pageFrames(run.waitForFrames(110, kWaitMs));
  ASSERT_GE(frames.size(), 100u);
  size_t firstAlert = 0;
  while (firstAlert < frames.size() && frames[firstAlert].priority != kAlert) ++firstAlert;
  ASSERT_LT(firstAlert, frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool inWindow = i >= firstAlert && i < firstAlert + 60;
    EXPECT_EQ(frames[i].priority, inWindow ? kAlert : kNormal) << "frame " << i;
  }
  const PageContent joined{{u"E2E Server", u"Lobby (3)", u"", u"+Bob"}, true, false};
  EXPECT_EQ(pixelsOf(frames[firstAlert]), drawPage(joined));
  EXPECT_EQ(pixelsOf(frames.back()), drawPage(joined));
}

TEST(Applet, AHeldSoftButtonTogglesTheMicrophoneMuteOnce) {
  // Button 1 held over reads 10 to 39, pressed again over reads 70 to 72.
  AppletRun run(RunSetup{kQuietServer, "10+30=1,70+3=1", {}});
  ASSERT_TRUE(run.start());
  const std::vector<textFrame> frames = pageFrames(run.waitForFrames(100, kWaitMs));
  ASSERT_GE(frames.size(), 95u);
  const pixels unmuted = drawPage(kQuietPage);
  const pixels muted = drawPage(PageContent{{u"Mic Muted", u"Lobby (2)", u"", u""}, true, false});
  // The pages in order, each run of equal frames once: unmuted, muted for
  // the whole hold and after it, unmuted again after the second press.
  std::vector<std::string> runs;
  std::vector<size_t> starts;
  for (size_t i = 0; i < frames.size(); ++i) {
    const pixels seen = pixelsOf(frames[i]);
    const std::string name = seen == unmuted ? "unmuted" : seen == muted ? "muted" : "other";
    if (runs.empty() || runs.back() != name) {
      runs.push_back(name);
      starts.push_back(i);
    }
  }
  ASSERT_EQ(runs, (std::vector<std::string>{"unmuted", "muted", "unmuted"}));
  // Frame i went out with read i + 2 (the first pass read 1); the toggle
  // shows two passes after the press is seen.
  EXPECT_GE(starts[1], 8u);
  EXPECT_LE(starts[1], 14u);
  EXPECT_GE(starts[2], 68u);
  EXPECT_LE(starts[2], 74u);
}

TEST(Applet, ASecondCopyEndsAtOnceAndLeavesTheFirstRunning) {
  AppletRun run(RunSetup{kQuietServer, "", {}});
  ASSERT_TRUE(run.start());
  ASSERT_GE(run.waitForFrames(3, kWaitMs).size(), 3u);

  // The second copy gets files of its own, to show it touched nothing.
  const std::filesystem::path secondRecording = run.folder() / "second-frames.txt";
  const std::filesystem::path secondLog = run.folder() / "second-lcd.log";
  const std::filesystem::path secondSettings = run.folder() / "second-current-user.reg";
  setRecordingFiles(secondRecording, secondLog);
  setCurrentUserFile(secondSettings);
  platform::ChildProcess second = platform::ChildProcess::Start(appletProgram(), {});
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(second.WaitForExit(kWaitMs), 0);
  EXPECT_FALSE(std::filesystem::exists(secondRecording));
  EXPECT_FALSE(std::filesystem::exists(secondLog));
  EXPECT_FALSE(std::filesystem::exists(secondSettings));

  // The first goes on sending frames.
  EXPECT_EQ(run.process().WaitForExit(0), std::nullopt);
  const size_t before = run.frames().size();
  EXPECT_GT(run.waitForFrames(before + 5, kWaitMs).size(), before);
  EXPECT_EQ(run.logLines().size(), 1u);
}

TEST(Applet, InstallModeConnectsOnceAndLeavesNoSettings) {
  AppletRun run(RunSetup{kQuietServer, "", {"-quiet", "/Install", "now"}});
  ASSERT_TRUE(run.start());
  EXPECT_EQ(run.process().WaitForExit(kWaitMs), 0);
  const std::vector<std::string> log = run.logLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "connect 101 result 0 callback 0 name Murmurel by Olvane");
  EXPECT_EQ(log[1], "disconnect 101");
  EXPECT_LE(run.frames().size(), 1u);
  // Nothing written: the key holds only the run's voice ports.
  EXPECT_FALSE(platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey)
                   .Query(u"Version")
                   .has_value());
}

}  // namespace

}  // namespace Murmurel::test
