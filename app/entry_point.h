// The applet from start to end: the single-instance guard, install mode,
// the page, the TeamSpeak link, the loop, the error box and the shutdown
// in its fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Murmurel {

inline constexpr char16_t kInstanceLockName[] = u"MURMUREL";
// A second start nudges the running copy under this name, which then says
// "already running" once.
inline constexpr char16_t kSecondStartSignalName[] = u"MURMUREL-SecondStart";
inline constexpr char16_t kFriendlyName[] = u"Murmurel by Olvane";
// Anywhere in the command line, case-sensitive.
inline constexpr char16_t kInstallSwitch[] = u"/Install";
// Anywhere in the command line, case-sensitive like /Install: asks the
// running copy to end and returns at once, whether one runs or not.
inline constexpr char16_t kQuitSwitch[] = u"/Quit";
// "/Client=auto|ts2|ts3|ts5": which voice client this run reads, whatever the
// setting says (a value it does not know is ignored).
inline constexpr char16_t kClientSwitch[] = u"/Client=";
// "/ClientQueryKey=KEY": stores ClientQuery's key in the settings and
// returns, like /Quit before the lock, so nobody needs a registry editor.
inline constexpr char16_t kClientQueryKeySwitch[] = u"/ClientQueryKey=";
inline constexpr char16_t kErrorBoxTitle[] = u"Murmurel Error - send screenshot to ";

// Only tests run the loop in their own process, and they need it to end:
// after `passLimit` passes (0: never) the shutdown runs as after a failure,
// without the box. `beforePass` runs inside each pass's failure guard,
// with the pass number from 0, so a test can make a pass fail.
// `logFolder`: where the diagnostic log goes; empty for none (the program
// itself logs into platform::DefaultLogFolder()).
struct appletTestHooks {
  uint64_t passLimit = 0;
  std::function<void(uint64_t pass)> beforePass;
  std::string logFolder;
};

// The program: returns 0 on every path. Without hooks the loop runs until
// a quit request (/Quit) comes, the process is ended from outside or a
// failure escapes a pass.
int runApplet(const std::string& ansiCommandLine);
int runApplet(const std::string& ansiCommandLine, const appletTestHooks& hooks);

}  // namespace Murmurel
