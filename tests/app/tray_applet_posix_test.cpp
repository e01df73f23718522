// The notification-area icon as the whole applet drives it, in the test's
// process over the stand-ins: the Linux stand-in of the icon records what
// a shell would show, and commands are picked where a click would put
// them. The Windows icon itself, in Wine's notification area, is the
// end-to-end test's (tests/e2e/tray_e2e.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/entry_point.h"
#include "app/tray_controller.h"
#include "mirror/mirror_server.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/named_signal.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/tray_icon.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/http_exchange.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;
using platform::TrayIcon;
using platform::TrayView;

// The icon's test functions and its view carry commands as plain numbers, and 0 stands for no
// command in the checks below.
uint32_t id(trayCommand command) { return static_cast<uint32_t>(command); }

// A log that does not exist reads as an empty string, so a search for an expected line then fails
// instead of stopping the test.
std::string logText(const fs::path& folder) {
  std::ifstream in(folder / platform::kLogFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers every box at once and keeps what it was asked; may be told to
// hold the first box open until released.
class Boxes : public platform::DialogResponder {
 public:
  Boxes() { platform::SetDialogResponderForTesting(this); }
  ~Boxes() override { platform::SetDialogResponderForTesting(nullptr); }
  // The box is recorded and announced before the hold, so a test can see the first box while it is
  // still open. Waiting gives up the mutex, which lets count and release work in the meantime. A
  // release that comes before the wait is not lost, because the flag is checked first.
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    std::unique_lock<std::mutex> lock(mutex);
    asked.push_back(request);
    changed.notify_all();
    if (holdFirst && asked.size() == 1) changed.wait(lock, [&] { return released; });
    return request.buttons == platform::MessageButtons::Ok ? platform::MessageAnswer::Ok
                                                           : platform::MessageAnswer::Yes;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Returns quietly when the time runs out, so the caller has to check the count itself.
  void waitForCount(size_t wanted, int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                     [&] { return asked.size() >= wanted; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return asked.size();
  }
  // Guards the list of boxes and the released flag, which the job showing the boxes and the test's
  // passes both touch.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::MessageBoxRequest> asked;
  // Set before the run starts, as it is read when the first box arrives and is not changed under
  // the mutex by the tests.
  bool holdFirst = false;
  bool released = false;
};

class TrayApplet : public AppletLoop {
 protected:
  // These switches apply to the whole process. Resetting them here keeps a test that stopped at a
  // failed assertion from passing its failure on to the next one.
  void TearDown() override {
    platform::SetTrayFailureForTesting(platform::TrayStep::None);
    platform::SetShellFailureForTesting(false);
    backgroundJobs::SetThreadFailureForTesting(false);
    AppletLoop::TearDown();
  }
  // Runs the applet for `passes` passes; `each` runs before every pass
  // with the icon's view as the last pass left it.
  void run(uint64_t passes,
           const std::function<void(uint64_t, const std::optional<TrayView>&)>& each,
           const std::string& commandLine = "") {
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = passes;
    hooks.logFolder = logs.path().string();
    // The view is fetched anew for each pass and is empty when there is no icon. A failed ASSERT
    // inside the callback leaves only the callback, and the applet runs on.
    hooks.beforePass = [&](uint64_t pass) { each(pass, TrayIcon::ViewForTesting()); };
    EXPECT_EQ(Murmurel::runApplet(commandLine, hooks), 0);
  }
  // Has to be called before the run if the applet is to find the value at its start.
  void setSetting(const char16_t* name, uint32_t value) {
    platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey + u"\\")
        .SetDword(name, value);
  }
  TempFolder logs;
};

using TrayAppletWithoutManager = AppletFixture<false>;

TEST_F(TrayApplet, TheTooltipFollowsTheStateAndIsHandedOverOnlyWhenItChanges) {
  sim.setServerName("Clan Server");
  std::vector<std::u16string> seen;
  uint32_t changes = 0;
  run(40, [&](uint64_t pass, const std::optional<TrayView>& view) {
    ASSERT_TRUE(view.has_value());
    // Keeps a text only when it differs from the one before, so the list holds the sequence of
    // tooltips and not one entry per pass.
    if (seen.empty() || seen.back() != view->tooltip) seen.push_back(view->tooltip);
    changes = view->tooltipChanges;
    // The state changes before the pass is run, so its effect can be seen in the view from the
    // next callback at the earliest.
    if (pass == 20) sim.setState(sim::control::notRunning);
    if (pass == 30) sim.setState(sim::control::connected);
  });
  // Forty passes, a handful of texts: each handed over once.
  EXPECT_EQ(changes + 1, seen.size());
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), u"Murmurel: starting");
  // Counted from the end, because the last three texts are known to be connected, not running and
  // connected again, while the number of texts during the start is left open.
  const std::u16string connected = seen[seen.size() - 3];
  EXPECT_EQ(connected.rfind(u"Murmurel: Clan Server, ", 0), 0u) << platform::Utf16ToUtf8(connected);
  EXPECT_NE(connected.find(u"\nTeamSpeak 2, LCD found, mirror off"), std::u16string::npos);
  // While no client answers, the automatic choice has none in use.
  EXPECT_EQ(seen[seen.size() - 2],
            u"Murmurel: TS Not Running\nno TeamSpeak answers, LCD found, mirror off");
  EXPECT_EQ(seen.back(), connected);
}

TEST_F(TrayApplet, NoTeamSpeakFor30SecondsIsToldOnceAndNotBefore) {
  sim.setState(sim::control::notRunning);
  size_t before30 = 0;
  size_t after = 0;
  // The not-connected pass sleeps 1000 ms on the test's clock.
  run(70, [&](uint64_t pass, const std::optional<TrayView>& view) {
    // At about one second a pass, pass 25 is still short of the 30 seconds and pass 69 is well
    // beyond them.
    if (pass == 25) before30 = view->notifications.size();
    if (pass == 69) after = view->notifications.size();
    if (pass == 69) {
      ASSERT_EQ(view->notifications.size(), 1u);
      EXPECT_NE(view->notifications[0].text.find(u"TeamSpeak cannot be reached (TS Not Running)"),
                std::u16string::npos);
      // With no command attached, a click on this notification asks for nothing.
      EXPECT_EQ(view->notifications[0].clickCommand, 0u);
    }
  });
  EXPECT_EQ(before30, 0u);
  EXPECT_EQ(after, 1u);
  EXPECT_NE(logText(logs.path()).find("notification: TeamSpeak cannot be reached"),
            std::string::npos);
}

TEST_F(TrayApplet, ASecondStartIsToldOnceByTheRunningCopy) {
  run(12, [&](uint64_t pass, const std::optional<TrayView>& view) {
    if (pass == 3 || pass == 6) {
      std::string failure;
      EXPECT_TRUE(platform::NamedSignal::Give(Murmurel::kSecondStartSignalName, failure))
          << failure;
    }
    if (pass == 11) {
      ASSERT_EQ(view->notifications.size(), 1u);
      EXPECT_NE(view->notifications[0].text.find(u"already running"), std::u16string::npos);
    }
  });
  // Both starts are in the log; the user was told once.
  const std::string log = logText(logs.path());
  EXPECT_NE(log.find("a second start was refused"), log.rfind("a second start was refused"));
}

TEST_F(TrayApplet, QuitEndsTheRunThroughTheNormalShutdown) {
  uint64_t last = 0;
  run(50, [&](uint64_t pass, const std::optional<TrayView>&) {
    last = pass;
    if (pass == 4) {
      EXPECT_TRUE(TrayIcon::PickForTesting(id(trayCommand::quit)));
    }
  });
  // Pass 4 handles the pick itself and no further pass begins, far below the limit of 50, so it
  // was the command that ended the run.
  EXPECT_EQ(last, 4u);
  const std::string log = logText(logs.path());
  EXPECT_NE(log.find("ended (Quit in the notification area)"), std::string::npos) << log;
  EXPECT_FALSE(TrayIcon::ViewForTesting().has_value()) << "the icon went with the applet";
}

TEST_F(TrayApplet, SettingsAreTheConfigureCallbacksQuestionsNeverTwiceAndOffThePass) {
  Boxes boxes;
  // Keeps the first question open, so that the passes can be watched while the job waits for an
  // answer.
  boxes.holdFirst = true;
  uint64_t passesWhileOpen = 0;
  bool released = false;
  run(30, [&](uint64_t pass, const std::optional<TrayView>&) {
    if (pass == 2) TrayIcon::PickForTesting(id(trayCommand::settings));
    // The passes take no time on the test's clock: wait, in real time,
    // for the job to show its first box.
    if (pass == 3) boxes.waitForCount(1, 5000);
    if (pass > 3 && !released) {
      // A count of one means that the job is still held at its first box, so each pass counted
      // here ran beside an open question. Passes 4 to 13 give the ten expected below.
      if (boxes.count() == 1) ++passesWhileOpen;
      // Asked again while the first box is up: no second set of questions.
      TrayIcon::PickForTesting(id(trayCommand::settings));
      // Pass 29 is the last callback of the run. Releasing there at the latest keeps a job from
      // waiting forever when the count never reaches ten.
      if (passesWhileOpen == 10 || pass == 29) {
        released = true;
        boxes.release();
      }
    }
  });
  EXPECT_EQ(passesWhileOpen, 10u) << "the passes ran while a question was open";
  // One round has four questions; a second round started by the repeated picks would have added
  // more boxes. The check relies on the job having finished by the time the run returns.
  ASSERT_EQ(boxes.asked.size(), 4u);
  EXPECT_EQ(boxes.asked[0].title, u"Murmurel Options");
  EXPECT_NE(boxes.asked[0].text.find(u"hide the addon"), std::u16string::npos);
  // Four Yes answers, saved as the callback saves them.
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  // HideAgedSpeakers is left out because it is stored inverted: Yes to its question does not give
  // 1.
  for (const char16_t* name : {u"HideWhenTSClosed", u"ShowUserPerms", u"TrackServerUsers"}) {
    ASSERT_TRUE(key.Query(name).has_value()) << platform::Utf16ToUtf8(name);
    EXPECT_EQ(platform::ValueAsDword(*key.Query(name)), 1u) << platform::Utf16ToUtf8(name);
  }
}

TEST_F(TrayApplet, StartWithWindowsWritesTheQuotedProgramPathAndIsChecked) {
  const std::u16string program = platform::ProgramFilePath();
  ASSERT_FALSE(program.empty());
  // Removes the whole key, so the first reading shows a state in which nothing has been registered
  // for the start.
  platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kRunKeyPath);
  std::vector<bool> checked;
  std::vector<std::optional<std::u16string>> values;
  // Opens the key afresh on every call, so it reports what is stored at that moment, or nothing
  // when the value is absent.
  auto value = [] {
    platform::RegistryKey key =
        platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKeyPath);
    std::optional<platform::RegistryValue> raw = key.Query(kRunValueName);
    return raw ? platform::ValueAsString(*raw) : std::nullopt;
  };
  run(8, [&](uint64_t pass, const std::optional<TrayView>& view) {
    // True at passes 1, 4 and 7. The state is noted before each pick, so the three entries show
    // off, on after the first pick and off after the second.
    if (pass % 3 == 1) {
      // The item is found by its position in the menu, so putting another item before it means
      // changing this index.
      checked.push_back(view->menu[2].checked);
      values.push_back(value());
      TrayIcon::PickForTesting(id(trayCommand::startWithWindows));
    }
  });
  ASSERT_EQ(checked.size(), 3u);
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(values[0].has_value());
  // The quotation marks keep a path with spaces together as one program name when the command line
  // is read.
  EXPECT_EQ(values[1], u"\"" + program + u"\"");
  EXPECT_FALSE(values[2].has_value());
  EXPECT_EQ(value(), u"\"" + program + u"\"") << "the third pick turned it on again";
}

TEST_F(TrayApplet, TheLogsFolderAndTheAboutBoxOpenOffThePass) {
  Boxes boxes;
  run(6, [&](uint64_t pass, const std::optional<TrayView>&) {
    if (pass == 1) TrayIcon::PickForTesting(id(trayCommand::openLogFolder));
    if (pass == 2) TrayIcon::PickForTesting(id(trayCommand::about));
  });
  EXPECT_EQ(platform::LastShellTargetForTesting(), logs.path().string());
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].title, u"About Murmurel");
  EXPECT_NE(boxes.asked[0].text.find(Murmurel::kVersionString), std::u16string::npos);
  EXPECT_NE(boxes.asked[0].text.find(u"MIT licence"), std::u16string::npos);
}

TEST_F(TrayApplet, OpenInTheBrowserStartsTheMirrorOnTheSettingsPortForThisRun) {
  // Port 0 lets the system choose a free port. The probe is stopped once its number is known, so
  // the applet can listen on it.
  Murmurel::mirrorServer probe(0);
  std::string error;
  ASSERT_TRUE(probe.start(error));
  const uint16_t port = probe.port();
  probe.stop();
  setSetting(u"MirrorPort", port);
  std::u16string tooltipAfter;
  run(8, [&](uint64_t pass, const std::optional<TrayView>& view) {
    // The setting alone already starts it; the menu's pick must not start
    // a second one but open the page.
    if (pass == 2) TrayIcon::PickForTesting(id(trayCommand::openBrowser));
    if (pass == 7) tooltipAfter = view->tooltip;
  });
  EXPECT_EQ(platform::LastShellTargetForTesting(),
            "http://127.0.0.1:" + std::to_string(port) + "/");
  // The tooltip confirms that the mirror is listening; the opened address alone would only show
  // that the page was asked for.
  EXPECT_NE(tooltipAfter.find(u"mirror on port " + platform::Utf8ToUtf16(std::to_string(port))),
            std::u16string::npos);
}

TEST_F(TrayApplet, AMirrorPortTakenWhenTheMenuAsksIsToldAndNothingOpens) {
  Murmurel::mirrorServer squatter(0);
  std::string error;
  // The first server keeps its port until the end of the test, so the applet cannot get it at any
  // pass.
  ASSERT_TRUE(squatter.start(error));
  platform::SetShellFailureForTesting(false);
  // The last target is kept for the process and may come from an earlier test, so it is compared
  // with its former value and not expected to be empty.
  const std::string before = platform::LastShellTargetForTesting();
  size_t told = 0;
  run(
      8,
      [&](uint64_t pass, const std::optional<TrayView>& view) {
        // Asks twice, so that a notice given at every failed attempt would give two notifications
        // where one is expected.
        if (pass == 2 || pass == 4) TrayIcon::PickForTesting(id(trayCommand::openBrowser));
        if (pass == 7) {
          told = view->notifications.size();
          ASSERT_EQ(told, 1u);
          EXPECT_NE(view->notifications[0].text.find(u"already in use"), std::u16string::npos);
        }
      },
      "/Mirror=" + std::to_string(squatter.port()));
  EXPECT_EQ(told, 1u) << "said once, though asked twice";
  EXPECT_EQ(platform::LastShellTargetForTesting(), before);
}

TEST_F(TrayAppletWithoutManager, NoLcdAndNoMirrorIsToldAndItsClickOpensTheMirror) {
  TempFolder logs;
  // Whether the default port is free decides which of two ends is right.
  bool defaultPortFree = false;
  {
    // The probe goes out of scope before the applet starts; if it lived on, it would itself occupy
    // the port that the applet is to use.
    Murmurel::mirrorServer probe(Murmurel::kDefaultMirrorPort);
    std::string error;
    defaultPortFree = probe.start(error);
  }
  std::optional<TrayView> last;
  std::u16string firstTooltip;
  bool clicked = false;
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = 80;
  hooks.logFolder = logs.path().string();
  hooks.beforePass = [&](uint64_t pass) {
    last = TrayIcon::ViewForTesting();
    if (pass == 2) firstTooltip = last->tooltip;
    // Clicking the notification picks its command, as the shell would.
    if (!clicked && last->notifications.size() == 1) {
      clicked = true;
      TrayIcon::PickForTesting(last->notifications[0].clickCommand);
    }
  };
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  ASSERT_TRUE(last.has_value());
  // Nothing shows the page, so no client has been asked yet.
  EXPECT_EQ(firstTooltip, u"Murmurel: no LCD found, mirror off\nno TeamSpeak answers");
  ASSERT_GE(last->notifications.size(), 1u);
  EXPECT_NE(last->notifications[0].text.find(u"No LCD found"), std::u16string::npos);
  EXPECT_EQ(last->notifications[0].clickCommand, id(trayCommand::openBrowser));
  if (defaultPortFree) {
    // The default port, as no switch or setting names one.
    EXPECT_EQ(platform::LastShellTargetForTesting(),
              "http://127.0.0.1:" + std::to_string(Murmurel::kDefaultMirrorPort) + "/");
    // The number is written out here, so a change of kDefaultMirrorPort needs a change in this
    // text as well.
    EXPECT_NE(last->tooltip.find(u"no LCD found, mirror on port 43160"), std::u16string::npos)
        << platform::Utf16ToUtf8(last->tooltip);
  } else {
    // When the port is taken, the click leads to a second notification that gives the failure,
    // after the one about the missing LCD.
    ASSERT_EQ(last->notifications.size(), 2u);
    EXPECT_NE(last->notifications[1].text.find(u"cannot start"), std::u16string::npos);
  }
}

// The defaults of everyone without the keyboard: no LCD manager, the
// mirror off at the start (its /Mirror port taken then). The menu's "open"
// starts it, and the page it opens is live: passes counted, TeamSpeak's
// names in the lines, frames on the stream.
TEST_F(TrayAppletWithoutManager, OpenInTheBrowserWithoutAnLcdShowsTheLivePage) {
  TempFolder logs;
  auto squatter = std::make_unique<Murmurel::mirrorServer>(0);
  std::string error;
  ASSERT_TRUE(squatter->start(error)) << error;
  const uint16_t port = squatter->port();
  sim.setServerName("Lonely Server");
  std::string state;
  std::string stream;
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = 12;
  hooks.logFolder = logs.path().string();
  hooks.beforePass = [&](uint64_t pass) {
    if (pass == 2) {
      squatter.reset();
      TrayIcon::PickForTesting(id(trayCommand::openBrowser));
    }
    if (pass == 11) {
      state = exchangeHttp(port, requestText("GET", "/state.json", port)).body;
      platform::Socket peer = platform::Socket::Connect("127.0.0.1", port, 2000);
      sendAll(peer, requestText("GET", "/stream", port));
      readUntil(peer, "\"bits\":\"", 3000, stream);
    }
  };
  EXPECT_EQ(Murmurel::runApplet("/Mirror=" + std::to_string(port), hooks), 0);
  EXPECT_EQ(platform::LastShellTargetForTesting(),
            "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(state.find("\"pass\":0,"), std::string::npos) << state;
  EXPECT_NE(state.find("\"connected\":true"), std::string::npos) << state;
  EXPECT_NE(state.find("Lonely Server"), std::string::npos) << state;
  EXPECT_NE(stream.find("event: frame"), std::string::npos) << stream;
}

TEST_F(TrayApplet, TrayIconZeroGivesNoIconAndIsNeverWritten) {
  setSetting(u"TrayIcon", 0);
  bool anyIcon = false;
  run(4, [&](uint64_t, const std::optional<TrayView>& view) { anyIcon |= view.has_value(); });
  EXPECT_FALSE(anyIcon);
  EXPECT_NE(logText(logs.path()).find("notification area: off (TrayIcon is 0)"), std::string::npos);

  // A first start reads the setting and leaves no value behind.
  platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
  voicePorts.write();
  run(2, [&](uint64_t, const std::optional<TrayView>& view) { EXPECT_TRUE(view.has_value()); });
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  EXPECT_FALSE(key.Query(u"TrayIcon").has_value());
}

// Each call the icon and its commands make may fail as the system's would:
// the icon is then off or the command not done, the log says which, and
// the passes go on.
TEST_F(TrayApplet, FailingCallsLeaveTheAppletRunningAndAreLogged) {
  struct failureCase {
    const char* name;
    std::function<void()> arrange;
    // 0 means that nothing is picked: the failure then lies in setting up the icon and not in
    // carrying out a command.
    uint32_t command;
    // Tells whether a view exists at some pass. It does even when the shell refuses the icon,
    // unlike after a failed thread or window.
    bool iconExpected;
    const char* logged;
  };
  const failureCase cases[] = {
      {"thread", [] { platform::SetTrayFailureForTesting(platform::TrayStep::Thread); }, 0, false,
       "notification area: no icon: the notification area's thread cannot start"},
      {"window", [] { platform::SetTrayFailureForTesting(platform::TrayStep::Window); }, 0, false,
       "notification area: no icon: the notification area's window cannot be made"},
      {"shell refuses the icon",
       [] { platform::SetTrayFailureForTesting(platform::TrayStep::Icon); }, 0, true,
       "notification area: the notification area refused the icon"},
      {"shell cannot open", [] { platform::SetShellFailureForTesting(true); },
       id(trayCommand::openLogFolder), true, "shell: the desktop cannot open"},
      {"no thread for a job", [] { backgroundJobs::SetThreadFailureForTesting(true); },
       id(trayCommand::about), true, "the about box cannot run: no thread for it"},
  };
  for (const failureCase& c : cases) {
    // A new folder for each row, so the expected line cannot come from the log of an earlier row.
    TempFolder folder;
    c.arrange();
    // The simulator's counter runs on from row to row, so only the difference belongs to this run.
    // At least 8 polls in 10 passes show that the failure did not stop them.
    const int polls = sim.pollCount();
    bool iconSeen = false;
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = 10;
    hooks.logFolder = folder.path().string();
    hooks.beforePass = [&](uint64_t pass) {
      iconSeen |= TrayIcon::ViewForTesting().has_value();
      if (pass == 3 && c.command != 0) TrayIcon::PickForTesting(c.command);
    };
    EXPECT_EQ(Murmurel::runApplet("", hooks), 0) << c.name;
    EXPECT_EQ(iconSeen, c.iconExpected) << c.name;
    EXPECT_GE(sim.pollCount() - polls, 8) << c.name << ": the passes went on";
    EXPECT_NE(logText(folder.path()).find(c.logged), std::string::npos) << c.name << "\n"
                                                                        << logText(folder.path());
    // Cleared after each row, so the next one meets only the failure that it arranges itself.
    platform::SetTrayFailureForTesting(platform::TrayStep::None);
    platform::SetShellFailureForTesting(false);
    backgroundJobs::SetThreadFailureForTesting(false);
  }
}

}  // namespace

}  // namespace Murmurel::test
