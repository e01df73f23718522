// What the applet writes into its diagnostic log, and that the log can
// neither stop nor slow it: the whole applet in the test's process over
// the stand-ins, with the log in a folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/entry_point.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/library.h"
#include "platform/quit_request.h"
#include "platform/text.h"
#include "sim/lcdmanager/control_abi.h"
#include "teamspeak/clients/ts2/remote.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

// The texts of the log's lines, without their time stamps.
std::vector<std::string> logTexts(const fs::path& folder) {
  std::vector<std::string> texts;
  // Binary, so that line ends arrive alike on every platform; a carriage return left by getline is
  // removed below. A file that cannot be opened gives an empty list.
  std::ifstream in(folder / platform::kLogFileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The stamp takes the first 21 characters: a line of 30 gives its last 9. A line of 21 or
    // fewer is kept whole.
    texts.push_back(line.size() > 21 ? line.substr(21) : line);
  }
  return texts;
}

// Index of the first line from `from` on that contains `part`, or -1.
int find(const std::vector<std::string>& texts, const std::string& part, int from = 0) {
  // A negative `from` starts at 0, so a caller may pass the index of an earlier find plus one even
  // when that find gave -1.
  for (int i = std::max(from, 0); i < static_cast<int>(texts.size()); ++i) {
    if (texts[i].find(part) != std::string::npos) return i;
  }
  return -1;
}

// Counts lines, not occurrences: a line that holds `part` twice counts once.
int count(const std::vector<std::string>& texts, const std::string& part) {
  return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(part) != std::string::npos;
  }));
}

// Printed with a failed expectation, so that the whole log can be read there.
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// `passes` bounds the run, so runApplet returns to the test even when nothing else ends the loop.
Murmurel::appletTestHooks logInto(const fs::path& folder, uint64_t passes) {
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = passes;
  hooks.logFolder = folder.string();
  return hooks;
}

TEST_F(AppletLoop, TheLogSaysWhatStartedWhereAndHowItEnded) {
  TempFolder logs;
  sim.setState(Murmurel::sim::control::notRunning);
  EXPECT_EQ(Murmurel::runApplet("", logInto(logs.path(), 40)), 0);
  std::vector<std::string> texts = logTexts(logs.path());
  const int started = find(texts, platform::Utf16ToUtf8(Murmurel::kVersionString) + " started in " +
                                      platform::ProgramDirectory());
  // Index 0: the start line comes before everything else in the log.
  EXPECT_EQ(started, 0) << joined(texts);
  EXPECT_GE(
      find(texts, "TeamSpeak library " + std::string(Murmurel::remoteLibraryName()) + " loaded"), 0)
      << joined(texts);
  EXPECT_GE(find(texts, "LCD manager " + Murmurel::sim::lcdManagerControl::standInPath() +
                            ": loaded, init code 0"),
            0)
      << joined(texts);
  EXPECT_GE(find(texts, "LCD device open"), 0) << joined(texts);
  // Forty passes that are not connected: one line, not one per pass.
  EXPECT_EQ(count(texts, "TeamSpeak: not connected: TS Not Running"), 1) << joined(texts);
  EXPECT_EQ(texts.back(), "ended") << joined(texts);
}

TEST_F(AppletLoop, AMissingTeamSpeakLibraryIsLoggedWithTheSystemsReason) {
  TempFolder logs;
  // The folder "gone" is never made, so loading must fail, and the log has to name exactly this
  // path.
  const std::string missing = (logs.path() / "gone" / Murmurel::remoteLibraryName()).string();
  Murmurel::setRemoteLibraryPathForTesting(missing);
  EXPECT_EQ(Murmurel::runApplet("", logInto(logs.path(), 10)), 0);
  std::vector<std::string> texts = logTexts(logs.path());
  const int line = find(texts, "TeamSpeak library " + missing + " not loaded: ");
  // An assertion, not an expectation: with -1 the index into texts below would be out of range.
  ASSERT_GE(line, 0) << joined(texts);
  // The reason follows: dlerror's text, or Windows' text for its code.
  EXPECT_GT(texts[line].size(), ("TeamSpeak library " + missing + " not loaded: ").size() + 5);
  EXPECT_EQ(count(texts, "TeamSpeak: not connected: TSremote.dll error"), 1) << joined(texts);
}

// Thirty passes without a manager still end with 0, and each complaint stands in the log once, not
// once per pass.
TEST_F(AppletLoopWithoutManager, AMissingLcdManagerIsLoggedOnce) {
  TempFolder logs;
  EXPECT_EQ(Murmurel::runApplet("", logInto(logs.path(), 30)), 0);
  std::vector<std::string> texts = logTexts(logs.path());
  EXPECT_EQ(count(texts, "LCD manager: not registered"), 1) << joined(texts);
  EXPECT_EQ(count(texts, "LCD client not initialised: code 1722"), 1) << joined(texts);
  EXPECT_EQ(find(texts, "LCD device open"), -1) << joined(texts);
}

TEST_F(AppletLoop, AReconnectAfterTheDeviceWentIsLoggedWithItsCode) {
  TempFolder logs;
  Murmurel::appletTestHooks hooks = logInto(logs.path(), 30);
  hooks.beforePass = [&](uint64_t pass) {
    // Only one bitmap update fails, so the reconnect that follows meets a working manager again.
    if (pass == 10) manager().failNext(sim::lcdsimOpUpdateBitmap, 1167);
  };
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  std::vector<std::string> texts = logTexts(logs.path());
  const int opened = find(texts, "LCD device open");
  const int gone = find(texts, "LCD device gone (code 1167): closed, reconnecting");
  // Searched from the line after the loss, so only a reopening that follows it counts. The three
  // indexes together pin the order: opened, gone, reopened.
  const int reopened = find(texts, "LCD device open again (reconnected)", gone + 1);
  EXPECT_GE(opened, 0) << joined(texts);
  EXPECT_GT(gone, opened) << joined(texts);
  EXPECT_GT(reopened, gone) << joined(texts);
  EXPECT_EQ(count(texts, "code 1167"), 1) << joined(texts);
}

TEST_F(AppletLoop, ALogFolderThatCannotBeWrittenLeavesTheAppletRunning) {
  TempFolder logs;
  const fs::path blocker = logs.path() / "not-a-folder";
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // applet starts. A log folder below a regular file cannot be made.
  std::ofstream(blocker) << "x";
  sim.addPlayer(2, "Alice", 1);
  EXPECT_EQ(Murmurel::runApplet("", logInto(blocker / "murmurel", 12)), 0);
  // Twelve passes give eleven polls, as the first one goes to opening the LCD.
  EXPECT_EQ(sim.pollCount(), 11);  // every pass after the LCD opened polled
  EXPECT_GE(frameCount(), 11u);
  // The applet must not have replaced the file to make room for its folder.
  EXPECT_TRUE(fs::is_regular_file(blocker));
}

TEST_F(AppletLoop, AFatalErrorIsLogged) {
  TempFolder logs;
  // Registered for as long as it lives, it answers a message box with Ok, so the failure cannot
  // leave the test waiting for a user.
  struct AnswerOk : platform::DialogResponder {
    AnswerOk() { platform::SetDialogResponderForTesting(this); }
    ~AnswerOk() override { platform::SetDialogResponderForTesting(nullptr); }
    platform::MessageAnswer Answer(const platform::MessageBoxRequest&) override {
      return platform::MessageAnswer::Ok;
    }
  } responder;
  Murmurel::appletTestHooks hooks = logInto(logs.path(), 20);
  hooks.beforePass = [](uint64_t pass) {
    if (pass == 3) throw std::runtime_error("disk on fire");
  };
  // The result is 0 even after the exception; what tells this end from a normal one is the log's
  // last line.
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  std::vector<std::string> texts = logTexts(logs.path());
  EXPECT_GE(find(texts, "fatal error: disk on fire"), 0) << joined(texts);
  EXPECT_EQ(texts.back(), "ended after a failure") << joined(texts);
}

// A quit request ends the loop at the next pass, in the normal order: the
// LCD connection closed, the TeamSpeak library released, the lock free.
TEST_F(AppletLoop, AQuitRequestEndsTheLoopWithinOnePass) {
  TempFolder logs;
  // The limit lies far above the pass of the request, so a request that went unheard would show as
  // 1000 passes, not 6.
  Murmurel::appletTestHooks hooks = logInto(logs.path(), 1000);
  uint64_t passesRun = 0;
  hooks.beforePass = [&](uint64_t pass) {
    passesRun = pass + 1;
    if (pass == 5) {
      // A second runApplet within the first one's pass plays the other copy: it only leaves the
      // request and returns 0, while the outer loop goes on to finish its pass.
      EXPECT_EQ(Murmurel::runApplet("/Quit", {}), 0);
    }
  };
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  // Passes count from 0, so pass 5 is the sixth; no pass begins after the one that saw the
  // request.
  EXPECT_EQ(passesRun, 6u);
  ASSERT_EQ(manager().connections().size(), 1u);
  EXPECT_FALSE(manager().connections()[0].connected);
  EXPECT_FALSE(manager().isInitialised());
  EXPECT_EQ(Murmurel::unbindRemote(), -1);  // the tsLink released it
  // The lock object is a temporary and gives the lock back at the end of the statement, so later
  // tests can take it.
  EXPECT_TRUE(platform::InstanceLock::Acquire(Murmurel::kInstanceLockName).IsHeld());
  EXPECT_EQ(logTexts(logs.path()).back(), "ended (quit request)");
}

TEST_F(AppletLoop, QuitWithNoCopyRunningEndsAtOnceAndIsNotLeftForTheNext) {
  EXPECT_EQ(Murmurel::runApplet("/Quit", {}), 0);
  // With nobody to ask, /Quit neither connects to the LCD manager nor polls TeamSpeak.
  EXPECT_EQ(manager().connections().size(), 0u);
  EXPECT_EQ(sim.pollCount(), 0);
  // The next copy runs its passes: a request from before it is forgotten.
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = 5;
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  // All five passes ran: the first opens the LCD and the other four poll. A request left over
  // would have ended the loop sooner and given fewer.
  EXPECT_EQ(sim.pollCount(), 4);
}

}  // namespace

}  // namespace Murmurel::test
