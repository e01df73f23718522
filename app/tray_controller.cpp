/*
 * Turns the facts of each pass into the icon's tooltip and a few one-time notifications, and turns
 * menu picks into actions. The loop hands its facts to afterPass and collects picks through
 * nextLoopCommand, which carries out the ones that need nothing from the loop and returns the
 * others. Boxes, the log's folder and the browser are opened as jobs through runJob, and afterPass
 * reaps them. Without an icon, icon_ stays null and the steps that need it are skipped, but jobs
 * still run. The functions for "Start with Windows" keep no state of their own: the registry value
 * is the state.
 */
#include "app/tray_controller.h"

#include <utility>
#include <vector>

#include "app/configure_callback.h"
#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

namespace {

const std::u16string kTitle = u"Murmurel";

// Built once, when the icon starts, so the check mark given here is only the state at that moment;
// doCommand updates it after a change.
std::vector<platform::TrayMenuItem> menuItems() {
  using item = platform::TrayMenuItem;
  auto id = [](trayCommand command) { return static_cast<uint32_t>(command); };
  return {
      item{id(trayCommand::openBrowser), u"Open the LCD in the browser", false, false},
      item{id(trayCommand::settings), u"Settings...", false, false},
      item{id(trayCommand::startWithWindows), u"Start with Windows", true, startsWithWindows()},
      item{id(trayCommand::openLogFolder), u"Open the log's folder", false, false},
      item{id(trayCommand::about), u"About Murmurel", false, false},
      item{0, u"", false, false},
      item{id(trayCommand::quit), u"Quit", false, false},
  };
}

// While connected, the status line and, if there is one, the channel line after a comma; otherwise
// the connection text alone.
std::u16string teamSpeakState(const trayFacts& facts) {
  if (!facts.connected) return std::u16string(facts.connectionText);
  std::u16string state(facts.statusLine);
  if (!facts.channelLine.empty()) {
    state += u", ";
    state += facts.channelLine;
  }
  return state;
}

std::u16string quotedProgramPath() {
  const std::u16string path = platform::ProgramFilePath();
  return path.empty() ? path : u"\"" + path + u"\"";
}

}  // namespace

std::u16string clientInUse(std::string_view name) {
  if (name == "ts2") return u"TeamSpeak 2";
  if (name == "ts3") return u"TeamSpeak 3";
  if (name == "ts5") return u"TeamSpeak 5/6";
  // Automatic choice while no client answers.
  if (name == "none") return u"no TeamSpeak answers";
  // A name not listed above is shown as it is.
  return platform::Utf8ToUtf16(std::string(name));
}

std::u16string trayTooltip(const trayFacts& facts, std::u16string_view client) {
  std::u16string text;
  const std::u16string state = teamSpeakState(facts);
  if (!facts.lcdOpen && facts.mirrorPort == 0) {
    // Nothing shows the page, so TeamSpeak is not read either: its state,
    // if any, is from before.
    text = u"Murmurel: no LCD found, mirror off\n";
    text += client;
    if (!state.empty()) text += u": " + state;
  } else {
    // With an LCD and the mirror on port 8080, client "TeamSpeak 3" gives a second line of
    // "TeamSpeak 3, LCD found, mirror on port 8080".
    text = u"Murmurel: " + state + u"\n";
    text += client;
    text += facts.lcdOpen ? u", LCD found" : u", no LCD found";
    text += facts.mirrorPort != 0
                ? u", mirror on port " + platform::Utf8ToUtf16(std::to_string(facts.mirrorPort))
                : u", mirror off";
  }
  // Cutting takes the end of the text, so a long channel name costs the client, LCD and mirror
  // part first.
  if (text.size() > platform::kTrayTooltipLimit) text.resize(platform::kTrayTooltipLimit);
  return text;
}

// Asks only whether the value exists, not which program it starts, so a value written by another
// copy counts as on too.
bool startsWithWindows() {
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKeyPath);
  return key.IsOpen() && key.Query(kRunValueName).has_value();
}

// True means that no value for this program is left to remove: there was none, it belongs to
// another copy, or it was deleted. False means the key could not be opened or the deletion failed.
bool forgetStartWithWindowsForThisProgram() {
  platform::RegistryKey key =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath);
  if (!key.IsOpen()) return false;
  std::optional<platform::RegistryValue> value = key.Query(kRunValueName);
  if (!value) return true;
  std::optional<std::u16string> command = platform::ValueAsString(*value);
  // Windows paths ignore case, so a value that differs only in the case of A to Z is still ours.
  // Other letters must match exactly, and so must the quotes, since they are part of the stored
  // command.
  const auto folded = [](std::u16string text) {
    for (char16_t& c : text) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
  };
  const std::u16string ours = quotedProgramPath();
  // With no text in the value or no known path of our own, ownership cannot be shown, and the
  // value stays.
  if (!command || ours.empty() || folded(*command) != folded(ours)) return true;
  return key.DeleteValue(kRunValueName);
}

// Sets failure only when it returns false. Turning on overwrites whatever command the value held,
// and turning off removes it without comparing the path.
bool setStartWithWindows(bool on, std::string& failure) {
  platform::RegistryKey key =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath);
  if (!key.IsOpen()) {
    failure = "the Run key cannot be opened";
    return false;
  }
  if (!on) {
    if (key.DeleteValue(kRunValueName)) return true;
    failure = "the Run key's value cannot be removed";
    return false;
  }
  // The quotes keep a path with spaces together as one program name in the command.
  const std::u16string command = quotedProgramPath();
  if (command.empty()) {
    failure = "the program's path is unknown";
    return false;
  }
  if (key.SetString(kRunValueName, command)) return true;
  failure = "the Run key's value cannot be written";
  return false;
}

trayController::trayController(bool iconWanted, tsLink& link, std::string logFolder)
    : link_(link),
      logFolder_(std::move(logFolder)),
      startTick_(platform::TickCount()) {
  if (!iconWanted) {
    platform::LogLine("notification area: off (TrayIcon is 0)");
    return;
  }
  platform::TrayIconSetup setup;
  setup.windowClass = kTrayWindowClass;
  setup.tooltip = u"Murmurel: starting";
  setup.menu = menuItems();
  std::string failure;
  // An icon can come with a failure text as well, so the three outcomes are logged apart; only a
  // null icon_ turns the later icon steps off.
  icon_ = platform::TrayIcon::Start(setup, failure);
  if (!icon_) {
    platform::LogLine("notification area: no icon: " + failure);
  } else if (!failure.empty()) {
    platform::LogLine("notification area: " + failure);
  } else {
    platform::LogLine("notification area: icon added");
  }
}

trayController::~trayController() = default;

void trayController::afterPass(const trayFacts& facts) {
  // Comes before the icon test because jobs are also started without an icon, such as the mirror's
  // message box.
  jobs_.reap();
  if (!icon_) return;
  // The tooltip is set again only when one of the facts it is built from differs from the kept
  // copy. factsKept_ makes the first pass count as a change even if its facts equal the initial
  // values.
  const bool same = factsKept_ && keptConnected_ == facts.connected &&
                    keptLcdOpen_ == facts.lcdOpen && keptMirrorPort_ == facts.mirrorPort &&
                    keptStatus_ == facts.statusLine && keptChannel_ == facts.channelLine &&
                    keptConnection_ == facts.connectionText && keptClient_ == facts.client;
  if (!same) {
    factsKept_ = true;
    keptConnected_ = facts.connected;
    keptLcdOpen_ = facts.lcdOpen;
    keptMirrorPort_ = facts.mirrorPort;
    keptStatus_.assign(facts.statusLine);
    keptChannel_.assign(facts.channelLine);
    keptConnection_.assign(facts.connectionText);
    keptClient_.assign(facts.client);
    icon_->SetTooltip(trayTooltip(facts, clientInUse(facts.client)));
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // gives 0x200, or 512 ms.
  const uint32_t since = platform::TickCount() - startTick_;
  // Stays true after the first connection, so losing TeamSpeak later does not bring up the notice
  // that it cannot be reached.
  everConnected_ = everConnected_ || facts.connected;
  // Only once TeamSpeak was asked at all (the page shows somewhere).
  if (!everConnected_ && !facts.connectionText.empty() && since >= kNoTeamSpeakNoticeMs) {
    notifyOnce(noTeamSpeakShown_,
               u"TeamSpeak cannot be reached (" + std::u16string(facts.connectionText) +
                   u"). Murmurel keeps trying and shows it as soon as TeamSpeak runs.",
               trayCommand{});
  }
  // Decided once, in the first pass at or after the time limit. If an LCD or the mirror is there
  // in that pass, losing it later raises no notice.
  if (!noDisplayDecided_ && since >= kNoDisplayNoticeMs) {
    noDisplayDecided_ = true;
    if (!facts.lcdOpen && facts.mirrorPort == 0) {
      notifyOnce(noDisplayShown_,
                 u"No LCD found, and the browser mirror is off. Click here to see the LCD "
                 u"in the browser.",
                 trayCommand::openBrowser);
    }
  }
}

// Gives back one command at a time and leaves later picks for the next call; on false, command is
// unchanged. Picks that are not the loop's are carried out on the way.
bool trayController::nextLoopCommand(trayCommand& command) {
  if (!icon_) return false;
  while (std::optional<uint32_t> picked = icon_->TakeCommand()) {
    const auto each = static_cast<trayCommand>(*picked);
    if (each == trayCommand::openBrowser || each == trayCommand::quit) {
      command = each;
      return true;
    }
    doCommand(each);
  }
  return false;
}

void trayController::doCommand(trayCommand command) {
  switch (command) {
    case trayCommand::settings:
      // The same questions, answers and saving as the LCD manager's
      // configure callback, and never twice at once.
      if (settingsQuestionsOpen()) return;
      // The job uses this object and link_, so both must last until it has ended.
      runJob("the settings questions", [this] { configureCallback(0, &link_); });
      return;
    case trayCommand::startWithWindows: {
      const bool on = !startsWithWindows();
      std::string failure;
      if (setStartWithWindows(on, failure)) {
        platform::LogLine(on ? "start with Windows: on" : "start with Windows: off");
      } else {
        platform::LogLine("start with Windows: not changed: " + failure);
      }
      // Reads the registry again instead of using on, so after a failed change the check mark
      // still shows what is stored. icon_ is set here, since nextLoopCommand takes no picks
      // without it.
      icon_->SetChecked(static_cast<uint32_t>(trayCommand::startWithWindows), startsWithWindows());
      return;
    }
    case trayCommand::openLogFolder: {
      if (logFolder_.empty()) {
        platform::LogLine("the log's folder: none (no log)");
        return;
      }
      runJob("opening the log's folder", [this] {
        std::string failure;
        if (!platform::OpenFolder(logFolder_, failure)) shellFailed(failure);
      });
      return;
    }
    case trayCommand::about:
      runJob("the about box", [] {
        platform::MessageBoxRequest box;
        box.title = u"About Murmurel";
        box.text = kVersionString;
        box.text +=
            u"\n\nTeamSpeak on the keyboard's LCD and in the browser.\n\nFree software under the "
            u"MIT licence (LICENSE.txt beside the program).\nCopyright (C) 2026 Olvane.";
        box.buttons = platform::MessageButtons::Ok;
        platform::ShowMessageBox(box);
      });
      return;
    // nextLoopCommand returns these two to the loop before they get here.
    case trayCommand::openBrowser:
    case trayCommand::quit:
      return;
  }
  // Not one of ours: nothing to do.
}

void trayController::openPageInBrowser(uint16_t port) {
  runJob("opening the browser", [this, port] {
    std::string failure;
    if (platform::OpenLocalPage(port, failure)) {
      platform::LogLine("browser opened at http://127.0.0.1:" + std::to_string(port) + "/");
    } else {
      shellFailed(failure);
    }
  });
}

// Tells the user once, by notification when there is an icon, else by a message box. Both ways
// share mirrorProblemShown_; notifyOnce sets it itself, the box's branch has to do so here.
void trayController::mirrorCannotStart(const std::u16string& problem) {
  const std::u16string text =
      u"The browser mirror cannot start: " + problem + u" Murmurel goes on without it.";
  if (icon_) {
    notifyOnce(mirrorProblemShown_, text, trayCommand{});
    return;
  }
  if (mirrorProblemShown_) return;
  mirrorProblemShown_ = true;
  // text is captured by value, so the job does not depend on this call's locals.
  runJob("the mirror's message", [text] {
    platform::MessageBoxRequest box;
    box.title = kTitle;
    box.text = text;
    box.buttons = platform::MessageButtons::Ok;
    platform::ShowMessageBox(box);
  });
}

// Each refused start is logged, but the user is notified only the first time, and not at all
// without an icon.
void trayController::alreadyRunning() {
  platform::LogLine("a second start was refused: already running");
  if (icon_) {
    notifyOnce(alreadyRunningShown_,
               u"Murmurel is already running. Its menu is here, in the notification area.",
               trayCommand{});
  }
}

void trayController::shellFailed(const std::string& what) { platform::LogLine("shell: " + what); }

// The caller's flag is set only when there is an icon to notify with. click travels with the
// notification as its command number; trayCommand{} is 0.
void trayController::notifyOnce(bool& shown, const std::u16string& text, trayCommand click) {
  if (shown || !icon_) return;
  shown = true;
  platform::LogLine("notification: " + platform::Utf16ToUtf8(text));
  icon_->Notify(platform::TrayNotification{kTitle, text, static_cast<uint32_t>(click)});
}

// A job that cannot start is logged under the name in what and dropped; the caller is not told.
void trayController::runJob(const char* what, std::function<void()> job) {
  std::string failure;
  if (!jobs_.run(std::move(job), failure)) {
    platform::LogLine(std::string(what) + " cannot run: " + failure);
  }
}

}  // namespace Murmurel
