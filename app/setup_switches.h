// What the installer runs before it replaces or removes the program: the
// running copy ends first (rather than the installer failing on a file in
// use or asking for a reboot), and an uninstall forgets "Start with
// Windows" for this program.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel {

// "/Quit /Wait": asks the running copy to end, as /Quit does, and returns
// once none runs. "/Uninstall": the same, then removes the Run value when
// it starts this very program (another copy's value stays). Both before
// the instance lock, like /Quit, and case-sensitive.
inline constexpr char16_t kWaitSwitch[] = u"/Wait";
inline constexpr char16_t kUninstallSwitch[] = u"/Uninstall";
// A pass is at most a second and the shutdown a few more; a copy that
// still runs after this (a box of its own left open) is left to the
// installer.
inline constexpr uint32_t kEndWaitMs = 10000;

// Asks the running copy to end, as /Quit does; false with what went wrong
// in `failure` (a sentence for the user) when the request cannot be left.
// With a wait, true once no copy holds the instance lock, false when one
// still does after `waitMs`; without (0), true once the request is left.
bool endRunningCopy(uint32_t waitMs, std::string& failure);

}  // namespace Murmurel
