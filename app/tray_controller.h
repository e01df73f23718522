// The applet's side of the notification-area icon: what its tooltip says,
// which notifications it shows (each once per run), and what its menu's
// commands do. The pass drives it: once per pass it hands over what it
// found and takes the picked commands, as it reads the soft buttons. Work
// that could wait on a user or the shell runs on background jobs; the two
// commands that touch the loop (the mirror, quitting) go back to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/background_jobs.h"
#include "platform/tray_icon.h"

namespace Murmurel {

class tsLink;

// The menu's commands, in the menu's order; the first is the default.
enum class trayCommand : uint32_t {
  openBrowser = 1,
  settings = 2,
  startWithWindows = 3,
  openLogFolder = 4,
  about = 5,
  quit = 6,
};

// What a pass found, for the tooltip and the notifications. The views are
// of the pass's own texts and are read during afterPass only.
struct trayFacts {
  bool connected = false;
  std::u16string_view statusLine;      // line 1 while connected: server and state
  std::u16string_view channelLine;     // line 2: channel and count
  std::u16string_view connectionText;  // why not connected
  bool lcdOpen = false;                // the keyboard's device, not the mirror
  uint16_t mirrorPort = 0;             // 0: the mirror is off
  // The voice client in use, its short name(): the automatic choice may
  // change it from pass to pass.
  std::string_view client;
};

// The voice client the applet reads (its short name()), as the tooltip
// names it: "TeamSpeak 2" for "ts2", ...
std::u16string clientInUse(std::string_view name);

// "Murmurel: <TeamSpeak's state>" over "<client>, <where the page shows>";
// when the page shows nowhere, that comes first. At most what the shell
// shows (platform::kTrayTooltipLimit).
std::u16string trayTooltip(const trayFacts& facts, std::u16string_view client);

// The user's Run key and our value in it: the quoted program path.
inline constexpr char16_t kRunKeyPath[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t kRunValueName[] = u"Murmurel";
bool startsWithWindows();
bool setStartWithWindows(bool on, std::string& failure);
// Removes our Run value only when it starts this very program (the path
// compared without regard to ASCII case, as Windows compares paths); a
// value of another copy stays. True when none of ours is left.
bool forgetStartWithWindowsForThisProgram();

// Notifications wait this long after the start: for TeamSpeak, and for
// the LCD manager to find a device.
inline constexpr uint32_t kNoTeamSpeakNoticeMs = 30000;
inline constexpr uint32_t kNoDisplayNoticeMs = 5000;
// The class of the icon's hidden window.
inline constexpr char16_t kTrayWindowClass[] = u"MurmurelTrayWindow";

class trayController {
 public:
  // With `iconWanted` (the TrayIcon setting) the icon is started; a
  // failure to start it is logged and the applet goes on without it.
  // `logFolder` is what "open the log's folder" opens (empty: none).
  trayController(bool iconWanted, tsLink& link, std::string logFolder);
  ~trayController();
  trayController(const trayController&) = delete;
  trayController& operator=(const trayController&) = delete;

  bool iconShown() const { return icon_ != nullptr; }

  // Once per pass: the tooltip (handed over only when it changed) and the
  // notifications that are due.
  void afterPass(const trayFacts& facts);
  // The commands picked since the last pass; the ones that need the loop
  // (openBrowser, quit) come back, the others are done here. None: nothing
  // is left.
  bool nextLoopCommand(trayCommand& command);

  // Once per run each, through the icon; without it, the log alone or (the
  // mirror's) a box on a job, so the passes go on.
  void mirrorCannotStart(const std::u16string& problem);
  void alreadyRunning();
  // The shell could not open the page, the folder, ...
  void shellFailed(const std::string& what);

  // Runs on a background job: opens the page in the default browser.
  void openPageInBrowser(uint16_t port);

 private:
  void notifyOnce(bool& shown, const std::u16string& text, trayCommand click);
  void runJob(const char* what, std::function<void()> job);
  void doCommand(trayCommand command);

  tsLink& link_;
  const std::string logFolder_;
  // The facts the tooltip was last made from: a pass that finds the same
  // makes nothing new.
  bool factsKept_ = false;
  bool keptConnected_ = false, keptLcdOpen_ = false;
  uint16_t keptMirrorPort_ = 0;
  std::u16string keptStatus_, keptChannel_, keptConnection_;
  std::string keptClient_;
  std::unique_ptr<platform::TrayIcon> icon_;
  backgroundJobs jobs_;
  const uint32_t startTick_;
  bool everConnected_ = false;
  bool noTeamSpeakShown_ = false;
  bool noDisplayDecided_ = false;
  bool noDisplayShown_ = false;
  bool mirrorProblemShown_ = false;
  bool alreadyRunningShown_ = false;
};

}  // namespace Murmurel
