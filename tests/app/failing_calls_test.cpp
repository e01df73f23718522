// Every system call the applet makes that can fail, made to fail in turn
// (platform/failure_injection.h) while the whole applet runs in the test's
// process over the stand-ins. For each: the applet either goes on with that
// feature off and says so once (in the log, or on stderr when the log is
// what failed, or in a box), or takes the fatal path with its box; it never
// ends the process, hangs, or leaves a half-written file. docs/testing.md
// holds the same table in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/background_jobs.h"
#include "app/entry_point.h"
#include "app/tray_controller.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/failure_injection.h"
#include "platform/outside_components.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "platform/tray_icon.h"
#include "settings/settings.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "tests/support/allocation_count.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/http_exchange.h"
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
  bool windowsOnly = false;
  // The run's command line instead of the applet's own (/Quit, a key to
  // store): it ends with `exitCode` before any pass.
  const char* commandLine = nullptr;
  int exitCode = 0;
  // When the call is made (-1: from the start), and what comes then: a
  // browser's request, or a second start of the program in this process.
  int armAtPass = -1;
  bool browser = false;
  bool secondStart = false;
  // The mirror's port is held by the test, so the mirror cannot start.
  bool portTaken = false;
  // The voice client's peer is the Remote Apps simulator, which approves
  // at once and hands out a key.
  bool remoteAppsSimulator = false;
};

failingCall linuxCall(failingCall row) {
  row.linuxOnly = true;
  return row;
}
failingCall windowsCall(failingCall row) {
  row.windowsOnly = true;
  return row;
}

// A call on the mirror's thread while a browser asks for the page.
failingCall browserCall(const char* call, InjectedCall kind, const char* text, int armAtPass = -1) {
  failingCall row{call, kind, "mirror", false, where::log, text, true};
  row.browser = true;
  row.armAtPass = armAtPass;
  return row;
}

// A run with its own command line, said on stderr (or in a box).
failingCall commandCall(const char* call, InjectedCall kind, const char* nameHolds,
                        const char* commandLine, int exitCode, where said, const char* text) {
  failingCall row{call, kind, nameHolds, false, said, text};
  row.commandLine = commandLine;
  row.exitCode = exitCode;
  return row;
}

// A second start while the applet runs, whose nudge cannot be left.
failingCall secondStartCall(const char* call, InjectedCall kind, const char* nameHolds,
                            const char* text) {
  failingCall row{call, kind, nameHolds, false, where::stderrOnly, text};
  row.secondStart = true;
  row.armAtPass = 2;
  return row;
}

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
// The user's Run key holds our value: the menu's Start with Windows is on,
// and a click removes it.
void runValueSet(const fs::path&, const fs::path&) {
  ASSERT_TRUE(platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath)
                  .SetString(kRunValueName, u"\"C:\\Murmurel\\murmurel.exe\""));
}
void runValueKept(const fs::path&, const runResult&) {
  platform::RegistryKey key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKeyPath);
  EXPECT_TRUE(key.IsOpen() && key.Query(kRunValueName).has_value());
}
// The Run key holds no value of ours (under Wine the key outlives a run):
// the menu's Start with Windows is off, and a click sets it.
void runValueUnset(const fs::path&, const fs::path&) {
  ASSERT_TRUE(platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath)
                  .DeleteValue(kRunValueName));
}
void runValueAbsent(const fs::path&, const runResult&) {
  platform::RegistryKey key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKeyPath);
  EXPECT_FALSE(key.IsOpen() && key.Query(kRunValueName).has_value());
}

// The client's clientquery.ini is there (in the fixture's home), with a
// key; the key never reaches the log.
constexpr char kIniKey[] = "INIK-EY42";
void iniWithKey(const fs::path&, const fs::path&) {
  const std::optional<std::string> home = platform::EnvironmentValue("HOME");
  ASSERT_TRUE(home.has_value());
  const fs::path ini = fs::path(*home) / ".ts3client" / "clientquery.ini";
  fs::create_directories(ini.parent_path());
  std::ofstream(ini, std::ios::binary) << "[x]\napi_key=" << kIniKey << "\n";
}
void iniKeyNotLogged(const fs::path&, const runResult& run) {
  EXPECT_NE(run.log.find("/.ts3client/clientquery.ini cannot be read: cannot open: "),
            std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find(kIniKey), std::string::npos) << run.log;
  EXPECT_EQ(run.told.find(kIniKey), std::string::npos) << run.told;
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
    // TeamSpeak 2 chosen: the network clients' sockets fail as well, and
    // say so in lines of their own (their rows below).
    [] {
      failingCall row{"socket (the mirror's listener)", InjectedCall::Socket, "", false, where::box,
                      "The browser mirror cannot start: cannot make a socket", true};
      row.voiceClient = "ts2";
      return row;
    }(),
    {"bind (the mirror's port)", InjectedCall::Bind, "", false, where::box,
     "The browser mirror cannot start: cannot use port", true},
    {"listen (the mirror)", InjectedCall::Listen, "", false, where::box,
     "The browser mirror cannot start: cannot listen on 127.0.0.1", true},
    browserCall("accept (a browser's connection)", InjectedCall::Accept,
                "cannot take a connection on 127.0.0.1:", 1),
    {"random source (the mirror's token)", InjectedCall::Random, "", false, where::box,
     "The browser mirror cannot start: the system gave no random numbers for the mirror's token",
     true},
    {"fcntl (the mirror's listener)", InjectedCall::Fcntl, "", false, where::box,
     "The browser mirror cannot start: cannot make the listener non-blocking: ", true},
    {"getsockopt (the mirror's wake-up pair)", InjectedCall::Getsockopt, "", false, where::box,
     "The browser mirror cannot start: the system refused a loopback connection for a wake channel: "
     "cannot read how the connection went: ",
     true},
    browserCall("poll (the mirror's wait)", InjectedCall::Poll,
                "browser mirror: cannot wait on its connections: "),
    browserCall("recv (a browser's request)", InjectedCall::Recv,
                "browser mirror: cannot read from a browser: "),
    browserCall("send (the answer to a browser)", InjectedCall::Send,
                "browser mirror: cannot write to a browser: "),
    // Under Wine the table is not read (it names no process): there the
    // mirror's own test shows the same line.
    [] {
      failingCall row = browserCall("TCP table (who connects to the mirror)",
                                    InjectedCall::OwnerTable, "browser mirror: who connects cannot be checked (");
      row.nameHolds = "";
      row.linuxOnly = true;
      return row;
    }(),
    [] {
      failingCall row{"dialog (the box of a mirror that cannot start)", InjectedCall::Dialog,
                      "Murmurel", false, where::log,
                      "a message box could not be shown; it said: The browser mirror cannot "
                      "start: port ",
                      true};
      row.portTaken = true;
      return row;
    }(),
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
    {"flock (instance lock)", InjectedCall::Flock, "MURMUREL.lock", true, where::box, "Cannot lock ",
     false, true},
    {"flock (settings hive)", InjectedCall::Flock, "current_user.reg.lock", false, where::log,
     "cannot be written (cannot lock it: ", false, true, false, seedHive, hiveAsItWas},
    {"fsync (settings hive)", InjectedCall::Fsync, "current_user.reg", false, where::log,
     "cannot be written (cannot make it durable: ", false, true, false, seedHive, hiveAsItWas},
    {"private folder (instance lock)", InjectedCall::PrivateFolder, ".lock", true, where::box,
     "Cannot make the lock folder ", false, true},
    {"private folder (quit request)", InjectedCall::PrivateFolder, ".quit", false, where::log,
     "/Quit cannot reach this copy: Cannot make the lock folder ", false, true},
    {"private folder (second start's signal)", InjectedCall::PrivateFolder, ".signal", false,
     where::log, "a second start cannot tell this copy: Cannot make the lock folder ", false, true},
    windowsCall({"named event (quit request)", InjectedCall::NamedEvent, "MURMUREL-Quit", false,
                 where::log, "/Quit cannot reach this copy: cannot make the event MURMUREL-Quit: "}),
    windowsCall({"named event (second start's signal)", InjectedCall::NamedEvent,
                 "MURMUREL-SecondStart", false, where::log,
                 "a second start cannot tell this copy: cannot make the event "
                 "MURMUREL-SecondStart: "}),
    linuxCall(commandCall("file open (the quit request, by /Quit)", InjectedCall::FileOpen, ".quit",
                          "/Quit", 1, where::stderrOnly,
                          "murmurel: /Quit cannot reach the running copy: cannot leave the request ")),
    windowsCall(commandCall("named event (the quit request, by /Quit)", InjectedCall::NamedEvent,
                            "MURMUREL-Quit", "/Quit", 1, where::stderrOnly,
                            "murmurel: /Quit cannot reach the running copy: cannot open the event "
                            "MURMUREL-Quit: system error 5")),
    linuxCall(secondStartCall("file open (a second start's nudge)", InjectedCall::FileOpen,
                              ".signal",
                              "murmurel: a copy runs already and cannot be told of this start: "
                              "cannot leave the nudge ")),
    windowsCall(secondStartCall("named event (a second start's nudge)", InjectedCall::NamedEvent,
                                "MURMUREL-SecondStart",
                                "murmurel: a copy runs already and cannot be told of this start: "
                                "cannot open the event MURMUREL-SecondStart: system error 5")),
    commandCall("registry write (the ClientQuery key, by /ClientQueryKey=)",
                InjectedCall::RegistryWrite, "Software\\Murmurel", "/ClientQueryKey=ABCD-1234", 0,
                where::box, "The ClientQuery key could not be stored in the settings."),
    {"registry open (settings key)", InjectedCall::RegistryOpen, "Software\\Murmurel", false,
     where::log, "registry: cannot open HKEY_CURRENT_USER\\Software\\Murmurel: ", false, false,
     false, seedHive, hiveAsItWas},
    {"registry write (settings values)", InjectedCall::RegistryWrite, "Software\\Murmurel", false,
     where::log, "registry: cannot write HKEY_CURRENT_USER\\Software\\Murmurel: ", false, false,
     false, seedHive, hiveAsItWas},
    {"drawing (the page's device context)", InjectedCall::Drawing, "device context", false,
     where::log, "the page cannot be drawn whole: the system refused a device context", false,
     false, true},
    {"drawing (the page's bitmap)", InjectedCall::Drawing, "bitmap", false, where::log,
     "the page cannot be drawn whole: the system refused a bitmap", false, false, true},
    {"drawing (a line's font)", InjectedCall::Drawing, "font", false, where::log,
     "the page cannot be drawn whole: the system refused a font"},
    {"icon load (the page's channel icon)", InjectedCall::IconLoad, "chan.ico", false, where::log,
     "page: the icon ", false},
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
    [] {
      failingCall row = voiceClientCall(
          "file open (clientquery.ini, for ClientQuery's key)", InjectedCall::FileOpen,
          "clientquery.ini",
          "ClientQuery: clientquery.ini at ", "ts3", "ClientQueryPort");
      row.before = iniWithKey;
      row.after = iniKeyNotLogged;
      return row;
    }(),
    voiceClientCall("thread start (Remote Apps')", InjectedCall::ThreadStart, "Remote Apps",
                    "Remote Apps is off for this run: cannot start a thread: ", "ts5",
                    "RemoteAppsPort"),
    voiceClientCall("connect (Remote Apps on 127.0.0.1)", InjectedCall::Connect,
                    "127.0.0.1:{port}", "Remote Apps: nothing listens on 127.0.0.1:{port}", "ts5",
                    "RemoteAppsPort"),
    voiceClientCall("socket (ClientQuery's connection)", InjectedCall::Socket, "ClientQuery",
                    "ClientQuery: cannot connect to 127.0.0.1:{port}: cannot make a socket: ",
                    "ts3", "ClientQueryPort"),
    voiceClientCall("socket (Remote Apps' connection)", InjectedCall::Socket, "Remote Apps",
                    "Remote Apps: cannot connect to 127.0.0.1:{port}: cannot make a socket: ",
                    "ts5", "RemoteAppsPort"),
    voiceClientCall("poll (ClientQuery's wait)", InjectedCall::Poll, "ClientQuery",
                    "ClientQuery: the wait failed (", "ts3", "ClientQueryPort"),
    voiceClientCall("poll (Remote Apps' wait)", InjectedCall::Poll, "Remote Apps",
                    "Remote Apps: the wait failed (", "ts5", "RemoteAppsPort"),
    [] {
      failingCall row = voiceClientCall(
          "registry write (the Remote Apps key, at approval)", InjectedCall::RegistryWrite,
          "Software\\Murmurel",
          "Remote Apps: approved, but the new key could not be stored in the settings: it is kept "
          "for this run and stored again at the next approval",
          "ts5", "RemoteAppsPort");
      row.remoteAppsSimulator = true;
      return row;
    }(),
    [] {
      failingCall row{"registry write (the Run value's removal, from the menu)",
                      InjectedCall::RegistryWrite, "CurrentVersion\\Run", false, where::log,
                      "start with Windows: not changed: the Run key's value cannot be removed"};
      row.before = runValueSet;
      row.after = runValueKept;
      row.pick = trayCommand::startWithWindows;
      return row;
    }(),
    [] {
      failingCall row{"program path (start with Windows, from the menu)", InjectedCall::ProgramPath,
                      "", false, where::log,
                      "start with Windows: not changed: the program's path is unknown ("};
      row.before = runValueUnset;
      row.after = runValueAbsent;
      row.pick = trayCommand::startWithWindows;
      return row;
    }(),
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
  if (c.windowsOnly && linux) GTEST_SKIP() << "a call of the Windows build only";
  const fs::path hive = platform::RegistryHiveFile(platform::Hive::CurrentUser);
  TempFolder logs;
  runResult run;
  run.logFolder = logs.path() / "state";
  if (c.before) c.before(hive, run.logFolder);
  // A failure said in a box is said by the notification-area icon instead
  // while it is on (its own tests show that); here the box is looked at.
  if (c.said == where::box || c.kind == InjectedCall::Dialog) {
    platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser,
                                        std::u16string(Murmurel::kSettingsKeyPath))
        .SetDword(u"TrayIcon", 0);
  }

  // A voice client's peer: listening, so the connection fails only when
  // the test makes it.
  platform::Socket peer;
  uint16_t peerPort = 0;
  sim::simWorldRunner world;
  std::unique_ptr<sim::remoteAppsServer> simulator;
  std::atomic<bool> simulating{false};
  std::thread simulatorThread;
  if (c.voiceClient) {
    platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(
        platform::Hive::CurrentUser, std::u16string(Murmurel::kSettingsKeyPath));
    key.SetString(u"VoiceClient", platform::Utf8ToUtf16(c.voiceClient));
    std::string error;
    if (c.remoteAppsSimulator) {
      simulator = std::make_unique<sim::remoteAppsServer>(world, sim::remoteAppsConfig{});
      ASSERT_TRUE(simulator->listen(0, error)) << error;
      peerPort = simulator->port();
      simulating = true;
      simulatorThread = std::thread([&] {
        while (simulating) simulator->pump(10, 0);
      });
    } else {
      peer = platform::Socket::ListenLoopback(0, error);
      ASSERT_TRUE(peer.IsValid()) << error;
      peerPort = peer.LocalPort();
    }
    if (c.portValue) key.SetDword(platform::Utf8ToUtf16(c.portValue), peerPort);
  }
  struct simulatorStop {
    std::atomic<bool>& running;
    std::thread& thread;
    ~simulatorStop() {
      running = false;
      if (thread.joinable()) thread.join();
    }
  } stopSimulator{simulating, simulatorThread};
  const std::string nameHolds = withPort(c.nameHolds, peerPort);
  const std::string text = withPort(c.text, peerPort);

  Boxes boxes;
  run.boxes = &boxes;
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = kPasses;
  hooks.logFolder = run.logFolder.string();
  const uint16_t port = c.mirror ? freePort() : 0;
  platform::Socket taken;
  if (c.portTaken) {
    std::string error;
    taken = platform::Socket::ListenLoopback(port, error);
    ASSERT_TRUE(taken.IsValid()) << error;
  }
  platform::Socket browser;
  const bool armLater = c.armAtPass >= 0;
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
    if (armLater && pass == static_cast<uint64_t>(c.armAtPass)) {
      failing = std::make_unique<platform::InjectedFailureForTesting>(c.kind, nameHolds);
    }
    // A browser comes and asks for the page; the mirror's thread fails on
    // the way.
    if (c.browser && pass == 1) {
      browser = platform::Socket::Connect("127.0.0.1", port, 2000);
      sendAll(browser, requestText("GET", "/", port));
      untilLogged();
    }
    // The program is started again while this copy runs: it finds the lock
    // held and tries to nudge this copy.
    if (c.secondStart && pass == 2) {
      Murmurel::appletTestHooks second;
      EXPECT_EQ(Murmurel::runApplet("", second), 0);
    }
    if (c.voiceClient && pass == 1) untilLogged();
    // The menu's click is taken by the pass that follows.
    if (c.pick != trayCommand{} && pass == 3) {
      // The log's folder, which a command opens, is made by the log's
      // writer on its thread: there before the click, as for a person.
      platform::FlushDiagnosticLog();
      picked = platform::TrayIcon::PickForTesting(static_cast<uint32_t>(c.pick));
    }
    // Some commands run as a job on a thread of their own, which says its
    // failure when it comes to it: here too the run waits for the log.
    if (c.pick != trayCommand{} && c.said == where::log && pass == 4) untilLogged();
  };
  // A run over a seeded hive (the settings' own failures) has no voice
  // ports of the test's, and one whose settings cannot be read takes the
  // defaults, the user's own TeamSpeak's: it reads TeamSpeak 2's library
  // alone.
  std::string commandLine = c.commandLine != nullptr ? c.commandLine
                            : c.mirror                ? "/Mirror=" + std::to_string(port)
                                                      : "";
  if (c.before == seedHive) commandLine += " /Client=ts2";
  uint32_t failures = 0;
  testing::internal::CaptureStderr();
  if (c.arm) {
    c.arm(true);
  } else if (!armLater) {
    failing = std::make_unique<platform::InjectedFailureForTesting>(c.kind, nameHolds);
  }
  EXPECT_EQ(Murmurel::runApplet(commandLine, hooks), c.exitCode);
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
  if ((c.arm || c.pick != trayCommand{}) && c.arm != trayWindowFails &&
      run.log.find("no icon: the notification area's window cannot be made") !=
          std::string::npos &&
      !linux) {
    GTEST_SKIP() << "no display for the icon's window";
  }
  if (c.pick != trayCommand{}) {
    EXPECT_TRUE(picked) << "the menu was not there to click";
  }
  EXPECT_GT(failures, 0u) << "the call was never made";
  if (c.commandLine != nullptr) {
    // Such a run ends before the applet's loop, with what it says.
    EXPECT_EQ(run.passes, 0u);
    const std::string& said = c.said == where::box ? boxes.texts : run.told;
    EXPECT_EQ(occurrences(said, text), 1u) << "said once: " << said;
    EXPECT_EQ(boxes.count, c.said == where::box ? 1 : 0) << boxes.texts;
  } else if (c.fatal) {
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

// What stands for each function the platform's headers declare (by header
// and name; overloads and methods of one name share it): the rows above
// that make it fail; or why it cannot fail; or, for what only the tests,
// the tools and the stand-ins call, the test that makes it fail. A
// function added to platform/*.h and missing here fails the test below,
// and so does a line here whose function, row or test is gone.
struct platformFunction {
  const char* function;  // "header.h:Name"
  std::vector<const char*> rows;
  const char* cannotFail = nullptr;
  const char* testFile = nullptr;  // below tests/
  const char* testName = nullptr;  // a test in it
};

platformFunction row(const char* function, std::vector<const char*> rows) {
  return platformFunction{function, std::move(rows)};
}
platformFunction sure(const char* function, const char* why) {
  return platformFunction{function, {}, why};
}
platformFunction notTheApplets(const char* function, const char* testFile, const char* testName) {
  return platformFunction{function, {}, nullptr, testFile, testName};
}

const std::vector<platformFunction>& platformFunctions() {
  static const std::vector<platformFunction> functions = {
      sure("clock.h:TickCount", "reads the system's tick counter"),
      sure("clock.h:SleepMilliseconds", "a sleep: the system may cut it short, never refuse it"),
      sure("clock.h:Now", "the test clock's interface: tests implement it"),
      sure("clock.h:Sleep", "the test clock's interface: tests implement it"),
      sure("diagnostic_log.h:DefaultLogFolder", "a path made of the environment's values"),
      row("diagnostic_log.h:StartDiagnosticLog", {"thread start (the log's writer)", "file open (log)"}),
      sure("diagnostic_log.h:StopDiagnosticLog", "ends and joins the writer it started"),
      sure("diagnostic_log.h:FlushDiagnosticLog", "waits for the writer, which gives lines up on failure"),
      row("diagnostic_log.h:LogLine", {"file write (log)", "file rename (log rotation)"}),
      row("diagnostic_log.h:LogState", {"file write (log)", "file rename (log rotation)"}),
      sure("diagnostic_log.h:DiagnosticLogFile", "a copy of a path"),
      row("dialogs.h:ShowMessageBox", {"dialog (the box of a mirror that cannot start)"}),
      sure("dialogs.h:Answer", "the tests' responder interface"),
      sure("dialogs.h:ClosedBoxAnswer", "a table of answers"),
      sure("dialogs.h:PromptForAnswer", "reads the lines it is given; their end is the closed box's answer"),
      sure("drawing.h:MakeColor", "arithmetic"),
      row("drawing.h:Create", {"drawing (a line's font)", "drawing (the page's bitmap)"}),
      row("drawing.h:StockDefaultGui", {"drawing (a line's font)"}),
      sure("drawing.h:IsValid", "reads a member"),
      notTheApplets("drawing.h:Describe", "platform/drawing_text_test.cpp", "InvalidFontDescribesNothingAndIsNotSelected"),
      sure("drawing.h:NativeHandle", "reads a member"),
      row("drawing.h:LoadFromFile", {"icon load (the page's channel icon)"}),
      sure("drawing.h:Bits", "reads a member"),
      row("drawing.h:CreateMemory", {"drawing (the page's device context)"}),
      sure("drawing.h:SelectBitmap", "selects an object made before; an invalid one is refused as a no-op"),
      sure("drawing.h:RestoreBitmap", "hands back what SelectBitmap gave"),
      sure("drawing.h:SelectFont", "selects an object made before; an invalid one is refused as a no-op"),
      sure("drawing.h:RestoreFont", "hands back what SelectFont gave"),
      sure("drawing.h:SetClipRect", "state of a context that exists"),
      sure("drawing.h:RemoveClip", "state of a context that exists"),
      sure("drawing.h:SetViewportOrigin", "state of a context that exists"),
      sure("drawing.h:OffsetViewportOrigin", "state of a context that exists"),
      sure("drawing.h:SetTextColor", "state of a context that exists"),
      sure("drawing.h:SetBackgroundColor", "state of a context that exists"),
      sure("drawing.h:SetBackgroundMode", "state of a context that exists"),
      sure("drawing.h:SetMapMode", "state of a context that exists"),
      sure("drawing.h:FillRectBlack", "pixels of a bitmap that exists"),
      sure("drawing.h:InvertRect", "pixels of a bitmap that exists"),
      sure("drawing.h:DrawText", "draws into a bitmap that exists; its result is the height drawn"),
      sure("drawing.h:DrawIcon", "draws into a bitmap that exists; the applet does not look at its result"),
      sure("drawing.h:Flush", "finishes drawing already done"),
      sure("environment.h:EnvironmentValue", "reads the process's own environment; absent is an answer"),
      notTheApplets("environment.h:SetEnvironmentValue", "e2e/quit_e2e.cpp", "OneThatCannotBeMadeLeavesTheAppletRunning"),
      sure("failure_injection.h:InjectedFailureSlow", "this table's own switch"),
      sure("failure_injection.h:InjectedFailure", "this table's own switch"),
      sure("failure_injection.h:Failures", "this table's own switch"),
      sure("file_read.h:IsRegularFile", "an answer either way: what cannot be looked at is no file"),
      row("file_read.h:ReadSmallFile", {"file open (clientquery.ini, for ClientQuery's key)"}),
      row("instance_lock.h:Acquire", {"file open (instance lock)", "flock (instance lock)",
                                      "private folder (instance lock)"}),
      sure("instance_lock.h:IsHeld", "reads a member"),
      sure("instance_lock.h:HeldElsewhere", "reads a member"),
      sure("instance_lock.h:FailureText", "reads a member"),
      sure("instance_lock.h:Release", "closes what it holds"),
      row("library.h:LoadByName", {"library load (TeamSpeak's)"}),
      row("library.h:LoadByPath", {"library load (LCD manager's)"}),
      sure("library.h:IsLoaded", "reads a member"),
      sure("library.h:LoadError", "reads a member"),
      row("library.h:Resolve", {"library load (TeamSpeak's)"}),
      sure("library.h:Free", "unloads what it loaded; the result is only told"),
      sure("library.h:ModuleBaseOf", "asks the loader about an address; none is the answer no module"),
      sure("library.h:ModuleSpanOf", "asks the loader about an address; none is the answer no module"),
      sure("library.h:ProgramDirectory", "the loader's own path of the program, read once"),
      sure("library.h:IsFullPath", "looks at the text"),
      row("named_signal.h:Listen", {"private folder (second start's signal)",
                                    "named event (second start's signal)"}),
      sure("named_signal.h:IsListening", "reads a member"),
      sure("named_signal.h:FailureText", "reads a member"),
      sure("named_signal.h:Take", "a look: nothing there is the answer no"),
      row("named_signal.h:Give", {"file open (a second start's nudge)",
                                  "named event (a second start's nudge)"}),
      sure("named_signal.h:Release", "closes what it holds"),
      row("private_file_posix.h:PrivateFilePath", {"private folder (instance lock)",
                                                  "private folder (quit request)"}),
      sure("private_file_posix.h:FolderPrivacyProblem", "a check: a folder it cannot look at is the problem it answers"),
      sure("private_file_posix.h:FilePrivacyProblem", "a check: a file it cannot look at is the problem it answers"),
      sure("private_file_posix.h:SayFallbackOnce", "writes to stderr and the log, which say their own failures"),
      notTheApplets("process.h:Start", "platform/process_test.cpp", "AStartTheSystemRefusesStartsNothing"),
      sure("process.h:IsValid", "reads a member"),
      sure("process.h:Id", "reads a member"),
      sure("process.h:WaitForExit", "nothing while the child runs is the answer"),
      sure("process.h:Kill", "ends a child of ours; one that ended before counts as ended"),
      sure("process.h:Release", "closes what it holds"),
      sure("program_entry.h:ProgramMain", "the program itself: each failure inside it has its row"),
      row("quit_request.h:Listen", {"private folder (quit request)", "named event (quit request)"}),
      sure("quit_request.h:IsListening", "reads a member"),
      sure("quit_request.h:FailureText", "reads a member"),
      sure("quit_request.h:Requested", "a look: nothing there is the answer no"),
      row("quit_request.h:Send", {"file open (the quit request, by /Quit)",
                                  "named event (the quit request, by /Quit)"}),
      sure("quit_request.h:Release", "closes what it holds"),
      row("random.h:SecureRandomBytes", {"random source (the mirror's token)"}),
      sure("registry.h:ValueAsDword", "reads a value given"),
      sure("registry.h:ValueAsString", "reads a value given"),
      row("registry.h:CreateOrOpen", {"registry open (settings key)"}),
      row("registry.h:OpenForRead", {"registry open (LCD manager's key)", "file open (settings hive, read)"}),
      sure("registry.h:IsOpen", "reads a member"),
      row("registry.h:Query", {"file open (settings hive, read)"}),
      row("registry.h:Set", {"registry write (settings values)", "file write (settings hive)",
                             "file rename (settings hive)", "file open (settings hive, temporary)",
                             "flock (settings hive)", "fsync (settings hive)"}),
      row("registry.h:SetDword", {"registry write (settings values)"}),
      row("registry.h:SetString", {"registry write (the ClientQuery key, by /ClientQueryKey=)",
                                   "registry write (the Remote Apps key, at approval)"}),
      row("registry.h:DeleteValue", {"registry write (the Run value's removal, from the menu)"}),
      sure("registry.h:Close", "closes what it holds"),
      notTheApplets("registry.h:DeleteRegistryKeyTree", "platform/registry_test.cpp", "ReadOnlyKeysRefuseWritesAndDeletedKeysAreGone"),
      sure("registry.h:RegistryHiveFile", "a path made of the environment's values"),
      sure("registry.h:TrimKeyPath", "looks at the text"),
      sure("registry.h:TellRegistryFailure", "writes to the log, which says its own failures"),
      row("shell.h:OpenLocalPage", {"shell open (the logs folder, from the menu)"}),
      row("shell.h:OpenFolder", {"shell open (the logs folder, from the menu)"}),
      row("shell.h:ProgramFilePath", {"program path (start with Windows, from the menu)"}),
      sure("shell_state.h:RecordShellTarget", "a copy of a text"),
      sure("shell_state.h:LocalPageAddress", "a text made of a number"),
      sure("socket.h:IsValid", "reads a member"),
      sure("socket.h:Close", "closes what it holds"),
      row("socket.h:ListenLoopback", {"socket (the mirror's listener)", "bind (the mirror's port)",
                                      "listen (the mirror)", "fcntl (the mirror's listener)"}),
      row("socket.h:Connect", {"connect (ClientQuery on 127.0.0.1)", "connect (Remote Apps on 127.0.0.1)",
                               "getsockopt (the mirror's wake-up pair)",
                               "socket (ClientQuery's connection)", "socket (Remote Apps' connection)"}),
      sure("socket.h:LocalPort", "of a socket bound before; 0 is the answer for none"),
      row("socket.h:Accept", {"accept (a browser's connection)"}),
      row("socket.h:Receive", {"recv (a browser's request)"}),
      row("socket.h:Send", {"send (the answer to a browser)"}),
      sure("socket.h:LastErrorText", "a text of a number"),
      sure("socket.h:ShutdownSend", "a connection that is gone is closed all the same"),
      sure("socket.h:SetSendBuffer", "a hint: the system's own size serves as well"),
      sure("socket.h:SetNoDelay", "a hint: without it writes only come together"),
      row("socket.h:PollSockets", {"poll (the mirror's wait)", "poll (ClientQuery's wait)",
                                   "poll (Remote Apps' wait)"}),
      row("socket.h:FindPeerOwner", {"TCP table (who connects to the mirror)"}),
      row("socket_owner.h:FindPeerOwner", {"TCP table (who connects to the mirror)"}),
      row("socket_owner.h:ReadTcpTable", {"TCP table (who connects to the mirror)"}),
      sure("socket_owner.h:ParseProcNetTcpLine", "looks at the text"),
      sure("socket_owner.h:PeerOwnerByUid", "looks at the rows given"),
      sure("socket_owner.h:PeerOwnerByProcess", "looks at the rows given"),
      notTheApplets("terminal.h:Open", "platform/terminal_test.cpp", "APipeIsNoTerminalAndRefusesRawMode"),
      sure("terminal.h:IsTerminal", "a look: no terminal is the answer no"),
      notTheApplets("terminal.h:ReadKey", "platform/terminal_test.cpp", "KeyReadWaitsForTheTimeoutWhenNothingIsTyped"),
      notTheApplets("terminal.h:Write", "platform/terminal_test.cpp", "WrittenTextReachesThePersonsEnd"),
      notTheApplets("terminal.h:Columns", "platform/terminal_test.cpp", "APipeHasNoWidth"),
      sure("terminal.h:IsActive", "reads a member"),
      notTheApplets("terminal.h:SetRawModes", "platform/terminal_test.cpp", "APipeIsNoTerminalAndRefusesRawMode"),
      sure("terminal.h:RestoreModes", "puts back the modes it saved"),
      sure("text.h:AnsiToUtf16", "converts text; bytes it cannot map become replacement characters"),
      sure("text.h:AppendAnsiAsUtf16", "converts text; bytes it cannot map become replacement characters"),
      sure("text.h:Utf16ToAnsi", "converts text; characters it cannot map become question marks"),
      sure("text.h:AnsiCodePage", "a number the system keeps"),
      sure("text.h:Utf8ToUtf16", "converts text; invalid bytes become replacement characters"),
      sure("text.h:Utf16ToUtf8", "converts text; lone halves become replacement characters"),
      sure("text.h:NextCodePoint", "reads text; a lone half becomes a replacement character"),
      sure("text.h:EncodeUtf8", "writes at most four bytes into the caller's room"),
      sure("text.h:AppendUtf16AsUtf8", "converts text; lone halves become replacement characters"),
      sure("text.h:AppendDecimal", "appends the digits of any number"),
      sure("text.h:AppendCodePointAsUtf16", "writes one or two code units"),
      sure("text.h:Byte", "Utf8Widener: invalid bytes become replacement characters"),
      sure("text.h:End", "Utf8Widener: a cut sequence becomes a replacement character"),
      sure("text.h:Start", "Utf8Widener's own step: keeps the lead byte"),
      sure("text.h:Fits", "Utf8Widener's own step: compares one byte"),
      row("thread.h:StartThread", {"thread start (the log's writer)", "thread start (the mirror's server)",
                                   "thread start (ClientQuery's)", "thread start (Remote Apps')",
                                   "thread start (notification area's)", "thread start (a menu command's job)"}),
      sure("thread.h:CurrentThreadName", "reads a thread's own variable"),
      row("tray_icon.h:Start", {"thread start (notification area's)", "window (notification area's)",
                                "icon add (notification area)"}),
      sure("tray_icon.h:SetTooltip", "hands the text to the icon's thread, which says its own failures"),
      sure("tray_icon.h:SetChecked", "changes the menu's own state"),
      sure("tray_icon.h:Notify", "hands the notification to the icon's thread, which says its own failures"),
      sure("tray_icon.h:TakeCommand", "a look: no command is the answer none"),
      sure("tray_icon_state.h:TakeTrayPending", "takes the state's own fields"),
      sure("tray_icon_state.h:PickTrayCommand", "changes the state's own fields"),
      sure("tray_icon_state.h:SetTrayMenuChecked", "changes the menu's own state"),
      row("tray_icon_state.h:StartTrayOs", {"window (notification area's)", "icon add (notification area)"}),
      sure("tray_icon_state.h:WakeTrayOs", "posts to a thread that exists; a lost post is taken at its next wake"),
      sure("tray_icon_state.h:StopTrayOs", "ends and joins the thread it started"),
      row("wake_channel.h:Open", {"getsockopt (the mirror's wake-up pair)"}),
      sure("wake_channel.h:Close", "closes what it holds"),
      sure("wake_channel.h:IsOpen", "reads a member"),
      sure("wake_channel.h:IsValid", "reads a member"),
      sure("wake_channel.h:Wake", "a byte to a buffer the other end drains; a full one wakes it already"),
      sure("wake_channel.h:Drain", "reads what is there; nothing is the answer none"),
      sure("wake_channel.h:Receiver", "reads a member"),
      sure("wide_win32.h:AsWide", "views the text as it is"),
      sure("wide_win32.h:AsWritableWide", "views the text as it is"),
  };
  return functions;
}

std::string textOf(const fs::path& file) { return readFile(file); }

// The functions a header declares: names written Name( outside comments,
// less its classes' constructors, destructors and the tests' own switches
// (...ForTesting).
std::vector<std::string> declaredFunctions(const fs::path& header) {
  std::string text = textOf(header);
  for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at)) {
    const size_t end = text.find('\n', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  auto isName = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
  };
  std::vector<std::string> classes;
  for (const char* keyword : {"class ", "struct "}) {
    for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
      if (at > 0 && isName(text[at - 1])) continue;
      size_t from = at + std::strlen(keyword);
      size_t end = from;
      while (end < text.size() && isName(text[end])) ++end;
      classes.push_back(text.substr(from, end - from));
    }
  }
  std::vector<std::string> names;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] < 'A' || text[at] > 'Z' || (at > 0 && (isName(text[at - 1]) || text[at - 1] == '~')))
      continue;
    size_t end = at;
    while (end < text.size() && isName(text[end])) ++end;
    size_t paren = end;
    while (paren < text.size() && text[paren] == ' ') ++paren;
    const std::string name = text.substr(at, end - at);
    at = end;
    if (paren >= text.size() || text[paren] != '(') continue;
    if (std::find(classes.begin(), classes.end(), name) != classes.end()) continue;
    const std::string testing = "ForTesting";
    if (name.size() > testing.size() && name.compare(name.size() - testing.size(), testing.size(), testing) == 0)
      continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

TEST(FailingCallTable, EveryPlatformFunctionThatCanFailHasARow) {
  const fs::path tests = fs::path(MURMUREL_SOURCE_DIR) / "tests";
  const fs::path platformFolder = fs::path(MURMUREL_SOURCE_DIR) / "platform";
  ASSERT_TRUE(fs::is_directory(platformFolder)) << platformFolder;
  std::vector<std::string> declared;
  for (const fs::directory_entry& entry : fs::directory_iterator(platformFolder)) {
    if (entry.path().extension() != ".h") continue;
    for (const std::string& name : declaredFunctions(entry.path())) {
      declared.push_back(entry.path().filename().string() + ":" + name);
    }
  }
  ASSERT_GT(declared.size(), 100u) << "the headers were not read";
  const std::vector<platformFunction>& listed = platformFunctions();
  for (const std::string& function : declared) {
    const bool found = std::any_of(listed.begin(), listed.end(), [&](const platformFunction& f) {
      return function == f.function;
    });
    EXPECT_TRUE(found) << function
                       << " can fail? Give it a row in kFailingCalls, or say why it cannot fail";
  }
  for (const platformFunction& f : listed) {
    SCOPED_TRACE(f.function);
    EXPECT_NE(std::find(declared.begin(), declared.end(), f.function), declared.end())
        << "no longer declared";
    EXPECT_EQ(!f.rows.empty() + (f.cannotFail != nullptr) + (f.testFile != nullptr), 1);
    for (const char* call : f.rows) {
      const bool inTable = std::any_of(std::begin(kFailingCalls), std::end(kFailingCalls),
                                       [&](const failingCall& c) { return std::string(c.call) == call; });
      EXPECT_TRUE(inTable) << "no row \"" << call << "\"";
    }
    if (f.testFile != nullptr) {
      const std::string test = textOf(tests / f.testFile);
      EXPECT_NE(test.find(std::string(", ") + f.testName + ")"), std::string::npos)
          << f.testFile << " has no test " << f.testName;
    }
  }
}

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
