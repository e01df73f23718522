// murmurel.exe in the notification area of Wine's own shell, on a virtual
// display (scripts/tray-e2e.sh makes the display, the prefix with its
// taskbar desktop, and points Wine's browser launcher at a recorder). The
// test acts as a user: it finds the icon by its pixels in the taskbar,
// hovers for the tooltip the shell shows, right-clicks for the menu and
// picks with the keyboard, answers the boxes by their buttons, and checks
// what each command did: the address the browser got, the registry, the
// folder window, the boxes, the end of the process.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/outside_components.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "sim/lcdmanager/control.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/tray_desktop.h"
#include "tests/support/http_exchange.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30000;
constexpr wchar_t kTrayWindowClass[] = L"MurmurelTrayWindow";
const std::u16string kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string narrow(const std::wstring& text) {
  return platform::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> all;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    all.push_back(line);
  }
  return all;
}

std::string everything(const fs::path& file) {
  std::string all;
  for (const std::string& line : lines(file)) all += line + "\n";
  return all;
}

// The addresses the browser launcher was given, one a line.
fs::path urlFile() { return platform::EnvironmentValue("MURMUREL_TRAY_URLS").value_or(""); }

void shot(const char* name, const RECT& area) {
  std::optional<std::string> folder = platform::EnvironmentValue("MURMUREL_TRAY_SHOTS");
  if (folder && !folder->empty()) screenshot(area, (fs::path(*folder) / name).string());
}

// Right-click on the icon, then Down `downs` times and Enter: the menu as
// the keyboard walks it (the separator is skipped).
bool pick(POINT icon, int downs) {
  click(icon, true);
  if (!waitFor([] { return !visibleWindows(L"#32768").empty(); }, 5000)) return false;
  for (int i = 0; i < downs; ++i) pressKey(VK_DOWN);
  pressKey(VK_RETURN);
  return waitFor([] { return visibleWindows(L"#32768").empty(); }, 5000);
}

// A message box of the applet's, by its title; null when none shows.
HWND box(const wchar_t* title) {
  std::vector<HWND> found = visibleWindows(L"#32770", title);
  return found.empty() ? nullptr : found.front();
}

// The box's text: its static control.
std::wstring boxText(HWND dialog) {
  HWND text = FindWindowExW(dialog, nullptr, L"Static", nullptr);
  std::wstring all;
  while (text != nullptr) {
    all += windowText(text);
    text = FindWindowExW(dialog, text, L"Static", nullptr);
  }
  return all;
}

bool pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) return false;
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
}

std::optional<uint32_t> settingDword(const char16_t* name) {
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  std::optional<platform::RegistryValue> value = key.Query(name);
  return value ? platform::ValueAsDword(*value) : std::nullopt;
}

class TrayDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine's desktop starts its taskbar beside the program: waited for.
    ASSERT_TRUE(waitFor([] { return taskbarRect().has_value(); }, kWaitMs))
        << "no taskbar: run through scripts/tray-e2e.sh";
    ASSERT_FALSE(urlFile().empty());
    std::ofstream(urlFile(), std::ios::trunc).flush();
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kRunKey);
  }
};

// Connected, then TeamSpeak closes for a while (one poll a second), then
// it is back.
const char kScenario[] =
    "server \"Clan Server\"\n"
    "channel 1 Raid\n"
    "user 1 Me channel 1\n"
    "join 2 Alice channel 1\n"
    "at 120 state notrunning\n"
    "+12 state connected\n";

TEST_F(TrayDesktop, TheIconItsTooltipOverAScenarioAndItsReturnAfterTheShellRestarts) {
  AppletRun run(RunSetup{kScenario, "", {}});
  ASSERT_TRUE(run.start());
  std::optional<POINT> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, kWaitMs))
      << "the icon never showed in the taskbar";
  ASSERT_NE(FindWindowW(kTrayWindowClass, nullptr), nullptr);

  // The tooltip as the shell shows it, read again and again while the
  // scenario runs: each text once, in order.
  std::vector<std::wstring> seen;
  waitFor(
      [&] {
        std::optional<std::wstring> tip = hoverTooltip(*icon);
        if (tip && (seen.empty() || seen.back() != *tip)) {
          seen.push_back(*tip);
          if (seen.size() == 1) {
            // The tooltip stands just above the icon.
            const RECT bar = *taskbarRect();
            shot("tray-tooltip.bmp", RECT{bar.right - 360, bar.top - 60, bar.right, bar.bottom});
          }
        }
        return seen.size() >= 3 && seen.back().find(L"Clan Server") != std::wstring::npos &&
               seen[seen.size() - 2].find(L"TS Not Running") != std::wstring::npos;
      },
      60000);
  std::string texts;
  for (const std::wstring& text : seen) texts += "[" + narrow(text) + "]\n";
  std::cout << "tooltips over the scenario:\n" << texts;
  ASSERT_GE(seen.size(), 3u) << texts;
  const std::wstring connected =
      L"Murmurel: Clan Server, Raid (2)\nTeamSpeak 2, LCD found, mirror off";
  EXPECT_EQ(seen[seen.size() - 3], connected) << texts;
  // While no client answers, the automatic choice has none in use.
  EXPECT_EQ(seen[seen.size() - 2],
            L"Murmurel: TS Not Running\nno TeamSpeak answers, LCD found, mirror off")
      << texts;
  EXPECT_EQ(seen.back(), connected) << texts;

  // The shell forgets the icon (as when Explorer restarts), then announces
  // itself: the icon comes back, with its tooltip.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = FindWindowW(kTrayWindowClass, nullptr);
  data.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_TRUE(waitFor([] { return !iconInTaskbar().has_value(); }, 10000));
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, 10000))
      << "the icon did not return after TaskbarCreated";
  std::optional<std::wstring> tip = hoverTooltip(*icon);
  ASSERT_TRUE(tip.has_value());
  EXPECT_EQ(tip->rfind(L"Murmurel: ", 0), 0u) << narrow(*tip);
  std::cout << "after TaskbarCreated: [" << narrow(*tip) << "]\n";
  EXPECT_NE(everything(run.diagnosticLogFile()).find("notification area: icon added"),
            std::string::npos);
}

TEST_F(TrayDesktop, EachMenuCommandDoesItsWork) {
  // The /Mirror port is taken at the start: a notification says so, no box
  // holds the start, and the menu's "open" starts the mirror later.
  std::string error;
  platform::Socket squatter = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(squatter.IsValid()) << error;
  const uint16_t port = squatter.LocalPort();
  AppletRun run(RunSetup{"server \"Menu Server\"\n", "", {"/Mirror=" + std::to_string(port)}});
  ASSERT_TRUE(run.start());
  std::optional<POINT> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, kWaitMs));
  std::optional<std::wstring> taken;
  EXPECT_TRUE(waitFor(
      [&] { return (taken = shownTip(L"browser mirror cannot start")).has_value(); }, 10000))
      << "no notification of the port taken";
  if (taken) {
    std::cout << "notification: [" << narrow(*taken) << "]\n";
    std::optional<RECT> balloon = shownTipRect(L"browser mirror cannot start");
    const RECT bar = *taskbarRect();
    if (balloon) {
      shot("tray-notification.bmp",
           RECT{balloon->left - 10, balloon->top - 10, bar.right, bar.bottom});
    }
  }
  EXPECT_EQ(box(L"Murmurel"), nullptr) << "a box for the mirror";
  EXPECT_GE(run.waitForFrames(5, kWaitMs).size(), 5u) << "the passes run";
  squatter = platform::Socket();

  // The menu, as the shell opens it on a right click.
  click(*icon, true);
  ASSERT_TRUE(waitFor([] { return !visibleWindows(L"#32768").empty(); }, 5000));
  RECT menu{};
  GetWindowRect(visibleWindows(L"#32768").front(), &menu);
  RECT area{menu.left - 10, menu.top - 10, taskbarRect()->right, taskbarRect()->bottom};
  shot("tray-menu.bmp", area);
  pressKey(VK_ESCAPE);
  ASSERT_TRUE(waitFor([] { return visibleWindows(L"#32768").empty(); }, 5000));

  // 1. Open the LCD in the browser: the mirror starts on the /Mirror port
  // and the browser gets its address.
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  ASSERT_TRUE(pick(*icon, 1));
  ASSERT_TRUE(waitFor([&] { return !lines(urlFile()).empty(); }, 10000));
  EXPECT_EQ(lines(urlFile()).front(), address);
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/", port)).status, 200);
  std::cout << "open in the browser: " << lines(urlFile()).front() << "\n";

  // 2. The settings questions, off the pass: four boxes, one after the
  // other, while frames keep coming.
  ASSERT_TRUE(pick(*icon, 2));
  const size_t framesBefore = run.frames().size();
  std::vector<std::wstring> questions;
  for (int i = 0; i < 4; ++i) {
    HWND question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = box(L"Murmurel Options")) != nullptr; }, 10000))
        << "question " << i + 1;
    questions.push_back(boxText(question));
    if (i == 0) {
      EXPECT_GT(run.waitForFrames(framesBefore + 5, 10000).size(), framesBefore + 4)
          << "the passes wait on the question";
    }
    ASSERT_TRUE(pressButton(question, IDYES));
    waitFor([&] { return !IsWindow(question) || !IsWindowVisible(question); }, 5000);
  }
  EXPECT_NE(questions[0].find(L"hide the addon"), std::wstring::npos) << narrow(questions[0]);
  ASSERT_TRUE(waitFor([] { return settingDword(u"TrackServerUsers") == 1u; }, 5000));
  EXPECT_EQ(settingDword(u"HideWhenTSClosed"), 1u);
  EXPECT_EQ(settingDword(u"ShowUserPerms"), 1u);
  EXPECT_EQ(settingDword(u"HideAgedSpeakers"), 0u);
  std::cout << "settings: four questions answered Yes, saved\n";

  // 3. Start with Windows: the quoted program path in the user's Run key.
  ASSERT_TRUE(pick(*icon, 3));
  std::optional<std::u16string> command;
  ASSERT_TRUE(waitFor(
      [&] {
        platform::RegistryKey key =
            platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKey);
        std::optional<platform::RegistryValue> value = key.Query(u"Murmurel");
        command = value ? platform::ValueAsString(*value) : std::nullopt;
        return command.has_value();
      },
      5000));
  EXPECT_EQ(*command, u"\"" + platform::AnsiToUtf16(appletProgram()) + u"\"");
  // The item now carries its check mark.
  click(*icon, true);
  ASSERT_TRUE(waitFor([] { return !visibleWindows(L"#32768").empty(); }, 5000));
  shot("tray-menu-checked.bmp", area);
  pressKey(VK_ESCAPE);
  ASSERT_TRUE(waitFor([] { return visibleWindows(L"#32768").empty(); }, 5000));
  // Picked again: the value goes.
  ASSERT_TRUE(pick(*icon, 3));
  EXPECT_TRUE(waitFor(
      [&] {
        return !platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKey)
                    .Query(u"Murmurel")
                    .has_value();
      },
      5000))
      << "the Run key's value stayed";
  std::cout << "start with Windows: " << platform::Utf16ToUtf8(*command) << ", then removed\n";

  // 4. Open the log's folder: a folder window on it.
  ASSERT_TRUE(pick(*icon, 4));
  std::vector<HWND> folders;
  EXPECT_TRUE(waitFor(
      [&] { return !(folders = visibleWindows(L"ExplorerWClass", L"Murmurel")).empty(); }, 15000))
      << "no folder window";
  for (HWND folder : folders) PostMessageW(folder, WM_CLOSE, 0, 0);
  std::cout << "open the log's folder: a folder window \"Murmurel\"\n";

  // 5. About: version and licence.
  ASSERT_TRUE(pick(*icon, 5));
  HWND about = nullptr;
  ASSERT_TRUE(waitFor([&] { return (about = box(L"About Murmurel")) != nullptr; }, 10000));
  const std::wstring aboutText = boxText(about);
  EXPECT_NE(aboutText.find(std::wstring(std::begin(Murmurel::kVersionString),
                                        std::end(Murmurel::kVersionString) - 1)),
            std::wstring::npos)
      << narrow(aboutText);
  EXPECT_NE(aboutText.find(L"MIT licence"), std::wstring::npos) << narrow(aboutText);
  pressButton(about, IDOK);
  std::cout << "about: [" << narrow(aboutText.substr(0, aboutText.find(L'\n'))) << " ...]\n";

  // A double click runs the first command again.
  doubleClick(*icon);
  EXPECT_TRUE(waitFor([&] { return lines(urlFile()).size() >= 2; }, 10000)) << "double click";

  // A second start ends at once; the running copy says so, once.
  platform::ChildProcess second = platform::ChildProcess::Start(appletProgram(), {});
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(second.WaitForExit(20000), 0);
  std::optional<std::wstring> already;
  EXPECT_TRUE(waitFor([&] { return (already = shownTip(L"already running")).has_value(); }, 10000));

  // 6. Quit: the normal shutdown, and the icon is gone.
  ASSERT_TRUE(pick(*icon, 6));
  EXPECT_EQ(run.process().WaitForExit(20000), 0);
  const std::string log = everything(run.diagnosticLogFile());
  EXPECT_NE(log.find("ended (Quit in the notification area)"), std::string::npos) << log;
  EXPECT_TRUE(waitFor([] { return !iconInTaskbar().has_value(); }, 10000));
  std::cout << "quit: ended (Quit in the notification area), icon gone\n";
  platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kRunKey);
}

TEST_F(TrayDesktop, NoLcdAndNoMirrorIsToldAndAClickOnItOpensTheMirror) {
  AppletRun run(RunSetup{"server \"Lonely Server\"\n", "", {}});
  ASSERT_TRUE(
      platform::DeleteRegistryKeyTree(platform::Hive::LocalMachine, platform::kLcdServerBinaryKey));
  // Whether the default port is free decides which of two ends is right.
  bool defaultPortFree = false;
  {
    std::string error;
    defaultPortFree = platform::Socket::ListenLoopback(43160, error).IsValid();
  }
  ASSERT_TRUE(run.start());
  std::optional<POINT> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, kWaitMs));
  std::optional<RECT> balloon;
  ASSERT_TRUE(
      waitFor([&] { return (balloon = shownTipRect(L"No LCD found")).has_value(); }, 15000));
  std::cout << "notification: [" << narrow(*shownTip(L"No LCD found")) << "]\n";
  // Wine's balloons do not report a click to the icon's owner, so the test
  // sends what Windows' shell sends then (NIN_BALLOONUSERCLICK).
  PostMessageW(FindWindowW(kTrayWindowClass, nullptr), WM_APP + 1, 1, WM_USER + 5);
  if (defaultPortFree) {
    ASSERT_TRUE(waitFor([&] { return !lines(urlFile()).empty(); }, 10000));
    EXPECT_EQ(lines(urlFile()).front(), "http://127.0.0.1:43160/");
    std::cout << "click on it: " << lines(urlFile()).front() << "\n";
  } else {
    EXPECT_TRUE(waitFor([] { return shownTip(L"cannot start").has_value(); }, 10000));
  }
  const std::optional<std::wstring> tip = hoverTooltip(*icon);
  ASSERT_TRUE(tip.has_value());
  if (defaultPortFree) {
    EXPECT_NE(tip->find(L"mirror on port 43160"), std::wstring::npos) << narrow(*tip);
  }
  Murmurel::sim::lcdManagerControl::registerStandIn();
}

// Everyone without the keyboard: no LCD manager, the mirror off at the
// start (its /Mirror port taken then). The menu's "open" starts it, and the
// page the browser is sent to is live: passes counted, TeamSpeak's names in
// the lines, frames on the stream.
TEST_F(TrayDesktop, WithoutAnLcdTheMenusOpenShowsTheLivePage) {
  std::string error;
  platform::Socket squatter = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(squatter.IsValid()) << error;
  const uint16_t port = squatter.LocalPort();
  AppletRun run(RunSetup{"server \"Live Server\"\n"
                         "channel 1 Raid\n"
                         "user 1 Me channel 1\n"
                         "join 2 Alice channel 1\n",
                         "",
                         {"/Mirror=" + std::to_string(port)}});
  ASSERT_TRUE(
      platform::DeleteRegistryKeyTree(platform::Hive::LocalMachine, platform::kLcdServerBinaryKey));
  ASSERT_TRUE(run.start());
  std::optional<POINT> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, kWaitMs));
  ASSERT_TRUE(waitFor([] { return shownTip(L"cannot start").has_value(); }, 10000));
  squatter = platform::Socket();
  ASSERT_TRUE(pick(*icon, 1));
  ASSERT_TRUE(waitFor([&] { return !lines(urlFile()).empty(); }, 10000));
  EXPECT_EQ(lines(urlFile()).front(), "http://127.0.0.1:" + std::to_string(port) + "/");
  std::string state;
  EXPECT_TRUE(waitFor(
      [&] {
        state = exchangeHttp(port, requestText("GET", "/state.json", port)).body;
        return state.find("Live Server") != std::string::npos;
      },
      10000))
      << state;
  EXPECT_EQ(state.find("\"pass\":0,"), std::string::npos) << state;
  EXPECT_NE(state.find("\"connected\":true"), std::string::npos) << state;
  std::cout << "state after the menu's open: " << state.substr(0, 200) << "\n";
  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  std::string received;
  EXPECT_TRUE(readUntil(stream, "event: frame", 5000, received)) << received;
  // With screenshots asked for, the launcher also shows the page in a
  // headless browser (scripts/tray-e2e.sh); it is kept under one name.
  std::optional<std::string> folder = platform::EnvironmentValue("MURMUREL_TRAY_SHOTS");
  if (folder && !folder->empty()) {
    const fs::path page = fs::path(*folder) / ("page-" + std::to_string(port) + ".png");
    EXPECT_TRUE(waitFor([&] { return fs::exists(page); }, 30000)) << "no screenshot of the page";
    std::error_code ignored;
    fs::rename(page, fs::path(*folder) / "tray-open-page.png", ignored);
  }
  Murmurel::sim::lcdManagerControl::registerStandIn();
}

TEST_F(TrayDesktop, TrayIconZeroGivesNoIcon) {
  AppletRun run(RunSetup{"server \"Quiet Server\"\n", "", {}});
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
      .SetDword(u"TrayIcon", 0);
  ASSERT_TRUE(run.start());
  ASSERT_GE(run.waitForFrames(10, kWaitMs).size(), 10u);
  EXPECT_FALSE(iconInTaskbar().has_value());
  EXPECT_EQ(FindWindowW(kTrayWindowClass, nullptr), nullptr);
  EXPECT_NE(everything(run.diagnosticLogFile()).find("notification area: off (TrayIcon is 0)"),
            std::string::npos);
}

}  // namespace

}  // namespace Murmurel::test
