// Every system call the applet makes that can fail, made to fail in turn
// (platform/failure_injection.h) while the whole applet runs in the test's
// process over the stand-ins. For each: the applet either goes on with that
// feature off and says so once (in the log, or on stderr when the log is
// what failed, or in a box), or takes the fatal path with its box; it never
// ends the process, hangs, or leaves a half-written file. docs/testing.md
// holds the same table in words.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/background_jobs.h"
#include "app/entry_point.h"
#include "app/tray_controller.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/failure_injection.h"
#include "platform/outside_components.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/tray_icon.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/allocation_count.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;
using platform::InjectedCall;

constexpr uint64_t kPasses = 12;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class Boxes : public platform::DialogResponder {
 public:
  Boxes() { platform::SetDialogResponderForTesting(this); }
  ~Boxes() override { platform::SetDialogResponderForTesting(nullptr); }
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    texts += platform::Utf16ToUtf8(request.text) + "\n";
    ++count;
    return platform::MessageAnswer::Ok;
  }
  std::string texts;
  int count = 0;
};

// A port no one listens on right now.
uint16_t freePort() {
  std::string error;
  platform::Socket probe = platform::Socket::ListenLoopback(0, error);
  return probe.LocalPort();
}

enum class where { log, stderrOnly, box };

// What a run left, for the checks after it.
struct runResult {
  uint64_t passes = 0;
  std::string log;
  std::string told;  // stderr
  Boxes* boxes = nullptr;
  fs::path logFolder;
};

struct failingCall {
  const char* call;  // as the table in docs/testing.md names it
  InjectedCall kind;
  const char* nameHolds;
  bool fatal;
  where said;
  const char* text;  // what is said, once
  bool mirror = false;
  bool linuxOnly = false;
  bool lcdDark = false;  // the call is the LCD's: the applet runs without it
  // Before the run (seed files) and after it (what must be as it was).
  void (*before)(const fs::path& hive, const fs::path& logFolder) = nullptr;
  void (*after)(const fs::path& hive, const runResult& run) = nullptr;
  // The call is a voice client's: the applet runs with this client chosen
  // ("VoiceClient"), and a listener of the test's own on the port its
  // setting names (`portValue`), so that only the injection can make the
  // connection fail; "{port}" in `nameHolds` stands for that port.
  const char* voiceClient = nullptr;
  const char* portValue = nullptr;
  // The notification area's calls fail through the icon's and the shell's
  // own switches (`arm`, on for the run, `kind` unused), and a command
  // (`pick`) is clicked in the menu at the fourth pass.
  void (*arm)(bool on) = nullptr;
  trayCommand pick = trayCommand{};
};

// A voice client's row: the applet goes on with that client following
// nothing, said once in the log (the page shows it too: the client's own
// tests look at its text).
failingCall voiceClientCall(const char* call, InjectedCall kind, const char* nameHolds,
                            const char* text, const char* client, const char* portValue) {
  failingCall row{call, kind, nameHolds, false, where::log, text};
  row.voiceClient = client;
  row.portValue = portValue;
  return row;
}

// A notification-area row: the applet goes on (without the icon, or
// without the command), said once in the log, no box.
failingCall trayCall(const char* call, void (*arm)(bool on), trayCommand pick, const char* text) {
  failingCall row{call, InjectedCall::Count, "", false, where::log, text};
  row.arm = arm;
  row.pick = pick;
  return row;
}

void trayThreadFails(bool on) {
  platform::SetTrayFailureForTesting(on ? platform::TrayStep::Thread : platform::TrayStep::None);
}
void trayWindowFails(bool on) {
  platform::SetTrayFailureForTesting(on ? platform::TrayStep::Window : platform::TrayStep::None);
}
void trayIconFails(bool on) {
  platform::SetTrayFailureForTesting(on ? platform::TrayStep::Icon : platform::TrayStep::None);
}
void shellFails(bool on) { platform::SetShellFailureForTesting(on); }
void jobThreadFails(bool on) { backgroundJobs::SetThreadFailureForTesting(on); }

std::string withPort(std::string text, uint16_t port) {
  const size_t at = text.find("{port}");
  if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
  return text;
}

// gtest names a failing case by its call, not by its bytes.
void PrintTo(const failingCall& c, std::ostream* out) { *out << c.call; }

const std::string kOldHive =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
    "\"ShowUserPerms\"=dword:00000001\n\"Version\"=\"Murmurel 1.08\"\n\n";

// A start wants to write this hive (its Version is old); a failed write
// must leave it byte for byte, with no temporary beside it.
void seedHive(const fs::path& hive, const fs::path&) {
  if (!hive.empty()) std::ofstream(hive, std::ios::binary) << kOldHive;
}
void hiveAsItWas(const fs::path& hive, const runResult&) {
  if (hive.empty()) return;
  EXPECT_EQ(readFile(hive), kOldHive);
  for (const fs::directory_entry& entry : fs::directory_iterator(hive.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << entry.path();
  }
}

// A log one line short of its bound: the first line makes it rotate.
void nearlyFullLog(const fs::path&, const fs::path& logFolder) {
  fs::create_directories(logFolder);
  std::ofstream(logFolder / platform::kLogFileName, std::ios::binary)
      << std::string(platform::kLogFileLimit - 20, 'x');
}
void logWithinItsBound(const fs::path&, const runResult& run) {
  EXPECT_LE(fs::file_size(run.logFolder / platform::kLogFileName), platform::kLogFileLimit);
}

// A write cut off in the middle (half the bytes went) leaves no part of a
// line behind for the next to continue.
void onlyWholeLines(const fs::path&, const runResult& run) {
  EXPECT_TRUE(run.log.empty() || run.log.back() == '\n') << run.log;
}

const failingCall kFailingCalls[] = {
    {"thread start (the log's writer)", InjectedCall::ThreadStart, "log writer", false, where::stderrOnly,
     "the diagnostic log is off: cannot start a thread"},
    {"thread start (the mirror's server)", InjectedCall::ThreadStart, "mirror", false, where::box,
     "The browser mirror cannot start: the system refused a thread for it", true},
    {"socket (the mirror's listener)", InjectedCall::Socket, "", false, where::box,
     "The browser mirror cannot start: cannot make a socket", true},
    {"bind (the mirror's port)", InjectedCall::Bind, "", false, where::box,
     "The browser mirror cannot start: cannot use port", true},
    {"listen (the mirror)", InjectedCall::Listen, "", false, where::box,
     "The browser mirror cannot start: cannot listen on 127.0.0.1", true},
    {"accept (a browser's connection)", InjectedCall::Accept, "", false, where::log,
     "cannot take a connection on 127.0.0.1:", true},
    {"file open (settings hive, read)", InjectedCall::FileOpen, "current_user.reg", false,
     where::log, "cannot be read whole (cannot open: ", false, true, false, seedHive, hiveAsItWas},
    {"file open (settings hive, temporary)", InjectedCall::FileOpen, ".reg.tmp-", false, where::log,
     "cannot be written (cannot make a temporary file: ", false, true, false, seedHive, hiveAsItWas},
    {"file write (settings hive)", InjectedCall::FileWrite, "current_user.reg", false, where::log,
     "cannot be written (cannot write: ", false, true, false, seedHive, hiveAsItWas},
    {"file rename (settings hive)", InjectedCall::FileRename, "current_user.reg", false,
     where::log, "cannot be written (cannot rename: ", false, true, false, seedHive, hiveAsItWas},
    {"file open (log)", InjectedCall::FileOpen, "murmurel.log", false, where::stderrOnly,
     "murmurel.log cannot be written; lines are lost"},
    {"file write (log)", InjectedCall::FileWrite, "murmurel.log", false, where::stderrOnly,
     "murmurel.log cannot be written; lines are lost", false, false, false, nullptr,
     onlyWholeLines},
    {"file rename (log rotation)", InjectedCall::FileRename, "murmurel.log", false,
     where::stderrOnly, "murmurel.log cannot be rotated; lines are lost", false, false, false,
     nearlyFullLog, logWithinItsBound},
    {"file open (instance lock)", InjectedCall::FileOpen, "MURMUREL.lock", true, where::box,
     "Cannot open the lock file ", false, true},
    {"registry open (settings key)", InjectedCall::RegistryOpen, "Software\\Murmurel", false,
     where::log, "registry: cannot open HKEY_CURRENT_USER\\Software\\Murmurel: ", false, false,
     false, seedHive, hiveAsItWas},
    {"registry write (settings values)", InjectedCall::RegistryWrite, "Software\\Murmurel", false,
     where::log, "registry: cannot write HKEY_CURRENT_USER\\Software\\Murmurel: ", false, false,
     false, seedHive, hiveAsItWas},
    {"registry open (LCD manager's key)", InjectedCall::RegistryOpen, "ServerBinary", false,
     where::log, "LCD manager: not registered (no ServerBinary key)", false, false, true},
    {"library load (TeamSpeak's)", InjectedCall::LibraryLoad, "TSRemote", false, where::log,
     "not loaded: "},
    {"library load (LCD manager's)", InjectedCall::LibraryLoad, "lcdmanager", false, where::log,
     ": not loaded: ", false, false, true},
    voiceClientCall("thread start (ClientQuery's)", InjectedCall::ThreadStart, "ClientQuery",
                    "ClientQuery is off for this run: cannot start a thread: ", "ts3",
                    "ClientQueryPort"),
    voiceClientCall("connect (ClientQuery on 127.0.0.1)", InjectedCall::Connect,
                    "127.0.0.1:{port}", "ClientQuery: nothing answers on 127.0.0.1:{port}", "ts3",
                    "ClientQueryPort"),
    voiceClientCall("thread start (Remote Apps')", InjectedCall::ThreadStart, "Remote Apps",
                    "Remote Apps is off for this run: cannot start a thread: ", "ts5",
                    "RemoteAppsPort"),
    voiceClientCall("connect (Remote Apps on 127.0.0.1)", InjectedCall::Connect,
                    "127.0.0.1:{port}", "Remote Apps: nothing listens on 127.0.0.1:{port}", "ts5",
                    "RemoteAppsPort"),
    trayCall("thread start (notification area's)", trayThreadFails, trayCommand{},
             "notification area: no icon: the notification area's thread cannot start"),
    trayCall("window (notification area's)", trayWindowFails, trayCommand{},
             "notification area: no icon: the notification area's window cannot be made"),
    trayCall("icon add (notification area)", trayIconFails, trayCommand{},
             "notification area: the notification area refused the icon"),
    trayCall("shell open (the logs folder, from the menu)", shellFails,
             trayCommand::openLogFolder, "shell: the "),
    trayCall("thread start (a menu command's job)", jobThreadFails, trayCommand::about,
             "the about box cannot run: no thread for it"),
};

class FailingCall : public AppletLoop, public ::testing::WithParamInterface<failingCall> {};

TEST_P(FailingCall, IsSurvivedAndSaidOnce) {
  const failingCall& c = GetParam();
  const bool linux = !platform::RegistryHiveFile(platform::Hive::CurrentUser).empty();
  if (c.linuxOnly && !linux) GTEST_SKIP() << "a call of the Linux build only";
  const fs::path hive = platform::RegistryHiveFile(platform::Hive::CurrentUser);
  TempFolder logs;
  runResult run;
  run.logFolder = logs.path() / "state";
  if (c.before) c.before(hive, run.logFolder);
  // A failure said in a box is said by the notification-area icon instead
  // while it is on (its own tests show that); here the box is looked at.
  if (c.said == where::box) {
    platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, u"Software\\Murmurel\\")
        .SetDword(u"TrayIcon", 0);
  }

  // A voice client's peer: listening, so the connection fails only when
  // the test makes it.
  platform::Socket peer;
  uint16_t peerPort = 0;
  if (c.voiceClient) {
    platform::RegistryKey key =
        platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, u"Software\\Murmurel\\");
    key.SetString(u"VoiceClient", platform::Utf8ToUtf16(c.voiceClient));
    std::string error;
    peer = platform::Socket::ListenLoopback(0, error);
    ASSERT_TRUE(peer.IsValid()) << error;
    peerPort = peer.LocalPort();
    if (c.portValue) key.SetDword(platform::Utf8ToUtf16(c.portValue), peerPort);
  }
  const std::string nameHolds = withPort(c.nameHolds, peerPort);
  const std::string text = withPort(c.text, peerPort);

  Boxes boxes;
  run.boxes = &boxes;
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = kPasses;
  hooks.logFolder = run.logFolder.string();
  const uint16_t port = c.mirror ? freePort() : 0;
  platform::Socket browser;
  // Accepting is refused only once the mirror runs: its start takes a
  // loopback connection of its own.
  const bool armLater = c.kind == InjectedCall::Accept;
  std::unique_ptr<platform::InjectedFailureForTesting> failing;
  // What a thread of the applet's says comes when it comes: the run waits
  // (at most 5 s) until the log has it, then goes on.
  auto untilLogged = [&] {
    for (int wait = 0; wait < 500; ++wait) {
      platform::FlushDiagnosticLog();
      if (readFile(run.logFolder / platform::kLogFileName).find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  bool picked = false;
  hooks.beforePass = [&](uint64_t pass) {
    run.passes = pass + 1;
    // A browser comes; the mirror's thread fails to take it.
    if (armLater && pass == 1) {
      failing = std::make_unique<platform::InjectedFailureForTesting>(c.kind, nameHolds);
      browser = platform::Socket::Connect("127.0.0.1", port, 2000);
      untilLogged();
    }
    if (c.voiceClient && pass == 1) untilLogged();
    // The menu's click is taken by the pass that follows.
    if (c.pick != trayCommand{} && pass == 3) {
      picked = platform::TrayIcon::PickForTesting(static_cast<uint32_t>(c.pick));
    }
  };
  // A run over a seeded hive (the settings' own failures) has no voice
  // ports of the test's, and one whose settings cannot be read takes the
  // defaults, the user's own TeamSpeak's: it reads TeamSpeak 2's library
  // alone.
  std::string commandLine = c.mirror ? "/Mirror=" + std::to_string(port) : "";
  if (c.before == seedHive) commandLine += " /Client=ts2";
  uint32_t failures = 0;
  testing::internal::CaptureStderr();
  if (c.arm) {
    c.arm(true);
  } else if (!armLater) {
    failing = std::make_unique<platform::InjectedFailureForTesting>(c.kind, nameHolds);
  }
  EXPECT_EQ(Murmurel::runApplet(commandLine, hooks), 0);
  failures = failing ? failing->Failures() : 0;
  failing.reset();
  if (c.arm) {
    c.arm(false);
    // Only the refusal says this text: it being said once (below) is the
    // call made and failed.
    failures = 1;
  }
  run.told = testing::internal::GetCapturedStderr();
  run.log = readFile(run.logFolder / platform::kLogFileName);

  // Under Wine without a display no window can be made at all: the rows
  // that need the icon's window up are run on a virtual display
  // (tests/CMakeLists.txt); the stand-in on Linux always has one.
  if (c.arm && c.arm != trayWindowFails &&
      run.log.find("no icon: the notification area's window cannot be made") !=
          std::string::npos &&
      !linux) {
    GTEST_SKIP() << "no display for the icon's window";
  }
  if (c.pick != trayCommand{}) {
    EXPECT_TRUE(picked) << "the menu was not there to click";
  }
  EXPECT_GT(failures, 0u) << "the call was never made";
  if (c.fatal) {
    EXPECT_EQ(run.passes, 0u) << "a fatal failure ends the applet before its loop";
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(occurrences(boxes.texts, text), 1u) << boxes.texts;
    EXPECT_NE(run.told.find(text), std::string::npos) << run.told;
  } else {
    EXPECT_EQ(run.passes, kPasses) << "the applet goes on";
    const std::string& said = c.said == where::log ? run.log
                              : c.said == where::box ? boxes.texts
                                                     : run.told;
    EXPECT_EQ(occurrences(said, text), 1u) << "said once: " << said;
    if (c.said == where::box) {
      // The box's reason (after "...: ") is in the log too, once.
      const std::string reason = text.substr(text.find(": ") + 2);
      EXPECT_EQ(boxes.count, 1);
      EXPECT_EQ(occurrences(run.log, reason), 1u) << run.log;
    } else {
      EXPECT_EQ(boxes.count, 0) << boxes.texts;
    }
    // The page reaches the LCD (showing why, where a line can), or the LCD
    // stays dark and nothing else changes.
    EXPECT_EQ(manager().frames().empty(), c.lcdDark) << run.log;
  }
  if (c.after) c.after(hive, run);
}

std::string caseName(const ::testing::TestParamInfo<failingCall>& info) {
  std::string name;
  bool upper = true;
  for (const char* at = info.param.call; *at != '\0'; ++at) {
    const char ch = *at;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
      name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FailingCall, ::testing::ValuesIn(kFailingCalls), caseName);

// Memory refused from the first pass on, at each of its first allocations
// in turn: the pass reports "Out of memory" in the box (and on stderr), and the
// applet ends through its normal shutdown; or the allocation was one the
// pass could do without. Never the end of the process.
TEST_F(AppletLoop, AllocationRefusedInAPassIsReportedOrSurvived) {
  if (!allocationCountAvailable()) GTEST_SKIP() << "the sanitizer's allocator is not replaced";
  int reported = 0;
  for (uint32_t skip = 0; skip < 40; ++skip) {
    SCOPED_TRACE("allocation " + std::to_string(skip + 1) + " of the first pass");
    Boxes boxes;
    std::unique_ptr<platform::InjectedFailureForTesting> failing;
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = 3;
    uint64_t passes = 0;
    hooks.beforePass = [&](uint64_t pass) {
      passes = pass + 1;
      if (pass == 0) {
        failing = std::make_unique<platform::InjectedFailureForTesting>(InjectedCall::Allocation,
                                                                         "program", skip, 1);
      }
    };
    testing::internal::CaptureStderr();
    try {
      EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "out of memory escaped the applet (the program would end)";
    }
    const bool failed = failing && failing->Failures() > 0;
    failing.reset();
    const std::string told = testing::internal::GetCapturedStderr();
    if (boxes.count > 0) {
      ++reported;
      EXPECT_TRUE(failed);
      EXPECT_EQ(boxes.texts, "Out of memory\n");
      EXPECT_NE(told.find(": Out of memory\n"), std::string::npos) << told;
    } else {
      EXPECT_EQ(passes, 3u);
    }
    // Nothing process-wide is left half changed: the next start in this
    // process reaches the LCD again.
    const size_t framesBefore = manager().frames().size();
    Murmurel::appletTestHooks plain;
    plain.passLimit = 3;
    EXPECT_EQ(Murmurel::runApplet("", plain), 0);
    EXPECT_GT(manager().frames().size(), framesBefore) << "the LCD stayed dark";
  }
  EXPECT_GT(reported, 0) << "no refused allocation reached the box";
}

}  // namespace

}  // namespace Murmurel::test
