#include "app/entry_point.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/applet_lcd.h"
#include "app/main_loop.h"
#include "app/mirror_option.h"
#include "app/page_layout.h"
#include "app/setup_switches.h"
#include "app/support_address.h"
#include "app/tray_controller.h"
#include "app/ts_link_start.h"
#include "mirror/mirror_server.h"
#include "mirror/request_router.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/library.h"
#include "platform/named_signal.h"
#include "platform/quit_request.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/display_info.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

namespace {

// The error box is made before the loop starts, so that showing it after
// running out of memory needs no more than the text of the failure.
platform::MessageBoxRequest errorBox() {
  platform::MessageBoxRequest box;
  box.title = kErrorBoxTitle;
  box.title += supportAddress;
  box.buttons = platform::MessageButtons::Ok;
  box.text.reserve(256);
  return box;
}

// A fatal error: the box, and the same text on stderr, where a Linux
// applet started without a terminal (whose box then cannot be shown) still
// leaves it for whoever started it. Written without new memory, as the box
// is, since running out of it is one of the errors.
void writeToStderr(std::u16string_view text) {
  char bytes[4];
  for (size_t i = 0; i < text.size();) {
    std::fwrite(bytes, 1, platform::EncodeUtf8(platform::NextCodePoint(text, i), bytes), stderr);
  }
}

void reportFatalError(const platform::MessageBoxRequest& box) {
  writeToStderr(box.title);
  std::fputs(": ", stderr);
  writeToStderr(box.text);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  // The log's line needs memory; without any left the box still comes.
  try {
    platform::LogLine("fatal error: " + platform::Utf16ToUtf8(box.text));
  } catch (const std::bad_alloc&) {
  }
  platform::ShowMessageBox(box);
}

// Empties and deletes a list and clears the record's reference to it.
void dropList(std::unique_ptr<agingUserList>& list, agingUserList*& reference) {
  if (!list) return;
  while (!list->empty()) list->removeAt(list->size() - 1);
  list.reset();
  reference = nullptr;
}

// The origins a run's mirror lets read its state, each told in the log;
// the words that are no origin are told as ignored, never allowed.
std::vector<std::string> mirrorOriginsOfRun(const std::u16string& text) {
  const mirrorOriginList list = parseMirrorOrigins(platform::Utf16ToUtf8(text));
  for (const std::string& origin : list.allowed) {
    platform::LogLine("browser mirror: " + origin + " may read the state (MirrorOrigins)");
  }
  for (const std::string& word : list.ignored) {
    platform::LogLine("browser mirror: MirrorOrigins ignores \"" + word +
                      "\": not an origin such as http://localhost:8080 (null is never allowed), "
                      "or more than " + std::to_string(kMaxMirrorOrigins));
  }
  return list.allowed;
}

// The mirror on `port`, running, or null with the reason in `problem`.
std::unique_ptr<mirrorServer> startMirror(uint16_t port, const std::vector<std::string>& origins,
                                          std::u16string& problem) {
  auto mirror = std::make_unique<mirrorServer>(port);
  mirror->allowOrigins(origins);
  std::string error;
  if (mirror->start(error)) {
    platform::LogLine("browser mirror on http://127.0.0.1:" + std::to_string(mirror->port()) + "/");
    return mirror;
  }
  problem = platform::AnsiToUtf16(error) + u".";
  platform::LogLine("browser mirror not started: " + platform::Utf16ToUtf8(problem));
  return nullptr;
}

// The port the menu's "open in the browser" starts the mirror on when it
// is off: the switch's, else the setting's, else the default.
uint16_t browserPort(const mirrorChoice& choice, uint32_t settingPort) {
  if (choice.on) return choice.port;
  if (settingPort >= 1 && settingPort <= 0xFFFFu) return static_cast<uint16_t>(settingPort);
  return kDefaultMirrorPort;
}

// The text after a switch up to the next space; nothing when the switch is
// not there.
std::optional<std::u16string> switchValue(const std::u16string& commandLine,
                                          std::u16string_view name) {
  const std::size_t at = commandLine.find(name);
  if (at == std::u16string::npos) return std::nullopt;
  const std::size_t from = at + name.size();
  const std::size_t end = commandLine.find(u' ', from);
  return commandLine.substr(from, end == std::u16string::npos ? end : end - from);
}

}  // namespace

int runApplet(const std::string& ansiCommandLine) {
  appletTestHooks none;
  none.logFolder = platform::DefaultLogFolder();
  return runApplet(ansiCommandLine, none);
}

int runApplet(const std::string& ansiCommandLine, const appletTestHooks& hooks) {
  const std::u16string commandLine = platform::AnsiToUtf16(ansiCommandLine);
  // Before the lock: the asking copy must not end silently as a second one.
  // A request that cannot be left (or, with /Wait, a copy that does not
  // end in time) says why and fails, so a script or a shortcut does not
  // take the copy for ended.
  const bool uninstall = commandLine.find(kUninstallSwitch) != std::u16string::npos;
  if (uninstall || commandLine.find(kQuitSwitch) != std::u16string::npos) {
    const bool wait = uninstall || commandLine.find(kWaitSwitch) != std::u16string::npos;
    std::string failure;
    const bool ended = endRunningCopy(wait ? kEndWaitMs : 0, failure);
    // The Run value goes even when the copy did not end in time: it would
    // start a program that is no longer there.
    if (uninstall) forgetStartWithWindowsForThisProgram();
    if (ended) return 0;
    std::fputs(("murmurel: " + failure + "\n").c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }
  // The key itself is never logged or shown.
  if (std::optional<std::u16string> key = switchValue(commandLine, kClientQueryKeySwitch)) {
    if (!storeClientQueryKey(*key)) {
      platform::MessageBoxRequest box;
      box.title = u"Murmurel";
      box.text = u"The ClientQuery key could not be stored in the settings.";
      box.buttons = platform::MessageButtons::Ok;
      platform::ShowMessageBox(box);
    }
    return 0;
  }

  // A second copy ends here, silently, before it makes anything else. Any
  // other reason for not getting the lock is a fatal error: the user would
  // otherwise see nothing at all. (The log is not started yet: only the
  // copy that runs writes it.)
  platform::InstanceLock lock = platform::InstanceLock::Acquire(kInstanceLockName);
  if (!lock.IsHeld()) {
    if (!lock.HeldElsewhere()) {
      platform::MessageBoxRequest box = errorBox();
      box.text = lock.FailureText();
      reportFatalError(box);
    } else {
      // The running copy tells the user; this one stays silent, unless the
      // running copy cannot be told.
      std::string failure;
      if (!platform::NamedSignal::Give(kSecondStartSignalName, failure)) {
        std::fputs(("murmurel: a copy runs already and cannot be told of this start: " + failure +
                    "\n").c_str(),
                   stderr);
        std::fflush(stderr);
      }
    }
    return 0;
  }
  // Only the copy that runs writes the log, so two never rotate one file.
  const bool logging = !hooks.logFolder.empty();
  if (logging) platform::StartDiagnosticLog(hooks.logFolder);
  // After the log starts, which then hears why a private folder was passed
  // over or what sits at the request's path.
  platform::QuitRequest quit = platform::QuitRequest::Listen(kInstanceLockName);
  platform::NamedSignal secondStart = platform::NamedSignal::Listen(kSecondStartSignalName);
  platform::LogLine(platform::Utf16ToUtf8(kVersionString) + " started in " +
                    platform::ProgramDirectory());
  if (!quit.IsListening()) {
    platform::LogLine("/Quit cannot reach this copy: " + quit.FailureText());
  }
  if (!secondStart.IsListening()) {
    platform::LogLine("a second start cannot tell this copy: " + secondStart.FailureText());
  }

  // Made before the facade, which holds a pointer to it, and gone after it.
  std::unique_ptr<mirrorServer> mirror;
  auto lcd = std::make_unique<appletLcd>(kFriendlyName, kLcdWidth, kLcdHeight);

  // Install mode only introduces the applet to the LCD manager: no page,
  // no TeamSpeak library, no settings read or written, no mirror.
  if (commandLine.find(kInstallSwitch) != std::u16string::npos) {
    platform::LogLine("install mode");
    lcd->Refresh(nullptr);
    lcd.reset();
    lock.Release();
    platform::LogLine("ended (install mode)");
    if (logging) platform::StopDiagnosticLog();
    return 0;
  }

  // The icons are data beside the program, whatever the current folder.
  pageIcons icons;
  const pageLayout page = layOutPage(*lcd, icons, programFolder());

  std::optional<voiceClientChoice> clientChoice;
  if (std::optional<std::u16string> value = switchValue(commandLine, kClientSwitch)) {
    clientChoice = parseVoiceClient(*value);
    if (!clientChoice) {
      platform::LogLine("/Client=" + platform::Utf16ToUtf8(*value) +
                        " is not auto, ts2, ts3 or ts5; the setting stands");
    }
  }
  std::unique_ptr<tsLink> link = startTsLink(clientChoice);
  auto info = std::make_unique<tsDisplayInfo>();
  auto speakers = std::make_unique<agingUserList>();
  auto channelEvents = std::make_unique<agingUserList>();
  auto serverEvents = std::make_unique<agingUserList>();
  info->speakers = speakers.get();
  info->channelEvents = channelEvents.get();
  info->serverEvents = serverEvents.get();

  // The icon comes first, so that a mirror that cannot start is told there
  // rather than in a box that would hold up the start.
  auto tray = std::make_unique<trayController>(link->settings.trayIcon, *link, hooks.logFolder);
  const mirrorChoice choice = chooseMirror(commandLine, link->settings.mirrorPort);
  std::u16string mirrorProblem = choice.problem;
  const std::vector<std::string> mirrorOrigins =
      mirrorOriginsOfRun(chooseMirrorOrigins(commandLine, link->settings.mirrorOrigins));
  if (choice.on) mirror = startMirror(choice.port, mirrorOrigins, mirrorProblem);
  if (mirror) lcd->AttachFrameOutput(mirror.get());
  if (!mirrorProblem.empty()) {
    if (!choice.on) {
      platform::LogLine("browser mirror not started: " + platform::Utf16ToUtf8(mirrorProblem));
    }
    tray->mirrorCannotStart(mirrorProblem);
  }

  platform::MessageBoxRequest box = errorBox();
  const char* ending = "ended";
  {
    mainLoop loop(*lcd, page, *link, *info);
    loop.setMirror(mirror.get());
    // A request is taken once when seen (the Linux file goes), so the one
    // seen in the sleep is remembered for the loop's own look.
    struct quitWatch {
      platform::QuitRequest& quit;
      bool seen = false;
      static bool check(void* context) {
        quitWatch& watch = *static_cast<quitWatch*>(context);
        if (!watch.seen) watch.seen = watch.quit.Requested();
        return watch.seen;
      }
    } watch{quit};
    loop.setStopCheck(&quitWatch::check, &watch);
    bool quitPicked = false;
    for (uint64_t pass = 0; hooks.passLimit == 0 || pass < hooks.passLimit; ++pass) {
      // Seen within one pass, or within the pass's sleep; the shutdown
      // below is the normal one.
      if (quitWatch::check(&watch)) {
        ending = "ended (quit request)";
        break;
      }
      if (quitPicked) {
        ending = "ended (Quit in the notification area)";
        break;
      }
      if (secondStart.Take()) tray->alreadyRunning();
      bool failed = true;
      try {
        if (hooks.beforePass) hooks.beforePass(pass);
        loop.runPass();
        trayFacts facts;
        facts.connected = info->connected;
        facts.statusLine = info->statusLine;
        facts.channelLine = info->channelLine;
        facts.connectionText = info->connectionText;
        facts.lcdOpen = lcd->keyboardOpen();
        facts.mirrorPort = mirror ? mirror->port() : 0;
        facts.client = link->client().name();
        tray->afterPass(facts);
        trayCommand command{};
        while (tray->nextLoopCommand(command)) {
          if (command == trayCommand::quit) {
            quitPicked = true;
            continue;
          }
          // Open the LCD in the browser: the mirror first, for this run.
          if (!mirror) {
            std::u16string problem;
            mirror = startMirror(browserPort(choice, link->settings.mirrorPort), mirrorOrigins,
                                 problem);
            if (!mirror) {
              tray->mirrorCannotStart(problem);
              continue;
            }
            lcd->AttachFrameOutput(mirror.get());
            loop.setMirror(mirror.get());
          }
          tray->openPageInBrowser(mirror->port());
        }
        failed = false;
      } catch (const std::bad_alloc&) {
        // Its own text says nothing to a user; the box says what happened.
        box.text = u"Out of memory";
      } catch (const std::exception& failure) {
        box.text = platform::AnsiToUtf16(failure.what());
      } catch (...) {
        // No text to show: the loop cannot tell what state it is in, so it
        // ends the same way rather than fail again in every pass.
        box.text = u"Unknown failure";
      }
      if (failed) {
        ending = "ended after a failure";
        reportFatalError(box);
        break;
      }
    }
  }

  // Shutdown, in this order; the icon's jobs (a box still open) end first.
  tray.reset();
  dropList(speakers, info->speakers);
  dropList(channelEvents, info->channelEvents);
  dropList(serverEvents, info->serverEvents);
  lcd.reset();
  mirror.reset();
  lock.Release();
  info.reset();
  link.reset();
  platform::LogLine(ending);
  if (logging) platform::StopDiagnosticLog();
  return 0;
}

}  // namespace Murmurel
