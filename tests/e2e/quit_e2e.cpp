// Ending the applet from outside as a user would: `murmurel /Quit` (the
// same on both builds) asks the running copy to end; it shuts down in its
// normal order (the LCD connection closed, its log ended) and exits, and
// /Quit itself returns at once, also when no copy runs. Also: the log a
// real run writes, and that a log folder that cannot be made leaves the
// applet running.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/text.h"
#include "teamspeak/clients/ts2/remote.h"
#include "tests/e2e/applet_run.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 60000;

std::vector<std::string> logTexts(const fs::path& file) {
  std::vector<std::string> texts;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    texts.push_back(line.size() > 21 ? line.substr(21) : line);
  }
  return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

std::optional<int> runQuit(uint32_t milliseconds) {
  platform::ChildProcess quit = platform::ChildProcess::Start(appletProgram(), {"/Quit"});
  if (!quit.IsValid()) return std::nullopt;
  std::optional<int> code = quit.WaitForExit(milliseconds);
  quit.Kill();
  return code;
}

TEST(Quit, EndsTheRunningCopyInItsNormalOrder) {
  AppletRun run(RunSetup{"server \"Quit Server\"\n", "", {}});
  ASSERT_TRUE(run.start());
  ASSERT_GE(run.waitForFrames(3, kWaitMs).size(), 3u);

  EXPECT_EQ(runQuit(kWaitMs), 0);
  EXPECT_EQ(run.process().WaitForExit(kWaitMs), 0);

  // The page left the LCD: the applet's connection was closed by it.
  const std::vector<std::string> lcd = run.logLines();
  ASSERT_EQ(lcd.size(), 2u);
  EXPECT_EQ(lcd[0].rfind("connect 101 result 0", 0), 0u) << lcd[0];
  EXPECT_EQ(lcd[1], "disconnect 101");

  const std::vector<std::string> texts = logTexts(run.diagnosticLogFile());
  ASSERT_FALSE(texts.empty()) << run.diagnosticLogFile();
  EXPECT_EQ(texts.front(), platform::Utf16ToUtf8(Murmurel::kVersionString) + " started in " +
                               platform::ProgramDirectory());
  EXPECT_TRUE(contains(
      texts, "TeamSpeak library " + std::string(Murmurel::remoteLibraryName()) + " loaded"));
  EXPECT_TRUE(contains(texts, ": loaded, init code 0"));
  EXPECT_TRUE(contains(texts, "TeamSpeak: connected"));
  EXPECT_TRUE(contains(texts, "LCD connection closed at shutdown"));
  EXPECT_EQ(texts.back(), "ended (quit request)");
}

// Where /Quit would leave its request, something else is: on Linux a
// folder at the request file's path, on Windows a mutex that took the
// event's name. Held while it lives.
class BlockedQuitPath {
 public:
  explicit BlockedQuitPath(const fs::path& runtimeFolder) {
#ifdef _WIN32
    (void)runtimeFolder;
    squatter_ = CreateMutexW(nullptr, FALSE, L"MURMUREL-Quit");
#else
    fs::create_directory(runtimeFolder / "murmurel-MURMUREL.quit");
#endif
  }
  ~BlockedQuitPath() {
#ifdef _WIN32
    if (squatter_ != nullptr) CloseHandle(squatter_);
#endif
  }
  BlockedQuitPath(const BlockedQuitPath&) = delete;
  BlockedQuitPath& operator=(const BlockedQuitPath&) = delete;

 private:
#ifdef _WIN32
  HANDLE squatter_ = nullptr;
#endif
};

// A request that cannot be left is no success: /Quit fails, the copy runs
// on, and its log said at the start that /Quit cannot reach it (Windows,
// where the name was taken) or what sits at the request's path (Linux).
TEST(Quit, ARequestThatCannotBeLeftFailsAndTheCopyRunsOn) {
  AppletRun run(RunSetup{"server \"Quit Server\"\n", "", {}});
  BlockedQuitPath blocked(run.folder());
  ASSERT_TRUE(run.start());
  ASSERT_GE(run.waitForFrames(3, kWaitMs).size(), 3u);

  const std::optional<int> code = runQuit(kWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_FALSE(run.process().WaitForExit(500).has_value()) << "it was not asked, so it runs";
  run.process().Kill();
  const std::vector<std::string> texts = logTexts(run.diagnosticLogFile());
#ifdef _WIN32
  EXPECT_TRUE(contains(texts, "/Quit cannot reach this copy: cannot make the event MURMUREL-Quit: "
                              "system error 6"));
#else
  EXPECT_TRUE(contains(texts, "is not a file of this user's; it is left alone and /Quit cannot "
                              "reach this copy"));
#endif
}

TEST(Quit, ReturnsAtOnceWhenNoCopyRuns) {
  AppletRun run(RunSetup{"", "", {}});
  EXPECT_EQ(runQuit(kWaitMs), 0);
  EXPECT_TRUE(run.frames().empty());
  EXPECT_TRUE(run.logLines().empty());
  // It asked and ended: it neither ran the applet nor started a log.
  EXPECT_FALSE(fs::exists(run.diagnosticLogFile()));
}

TEST(DiagnosticLogFolder, OneThatCannotBeMadeLeavesTheAppletRunning) {
  AppletRun run(RunSetup{"server \"Log Server\"\n", "", {}});
  // A file where the state folders would be made.
  const fs::path blocker = run.folder() / "blocker";
  std::ofstream(blocker) << "x";
  platform::SetEnvironmentValue("XDG_STATE_HOME", (blocker / "state").string());
  platform::SetEnvironmentValue("LOCALAPPDATA", (blocker / "local").string());
  ASSERT_TRUE(run.start());
  EXPECT_GE(run.waitForFrames(8, kWaitMs).size(), 8u);
  EXPECT_FALSE(run.process().WaitForExit(0).has_value()) << "still running";
  EXPECT_TRUE(fs::is_regular_file(blocker));
}

}  // namespace

}  // namespace Murmurel::test
