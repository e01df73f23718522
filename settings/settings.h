// The persisted settings, kept in the registry under the current user at
// "Software\Murmurel\". The questions that change four of them are the
// applet's (app/settings_questions.h).
#pragma once

#include <cstdint>

#include "settings/shared_flag.h"
// kVersionString, made from the project's version at build time.
#include "settings/version.h"

namespace Murmurel {

// Member initialisers are the defaults. Each field is a sharedFlag, since
// configureCallback may write them from another thread.
struct appSettings {
  sharedFlag showUserPerms{false};     // "ShowUserPerms"
  sharedFlag hideWhenTSClosed{false};  // "HideWhenTSClosed"
  sharedFlag registerCallback{true};   // "NoRegisterCallback", inverse
  sharedFlag showAgedSpeakers{true};   // "HideAgedSpeakers", inverse
  sharedFlag trackServerUsers{false};  // "TrackServerUsers"
  // "MirrorPort": the browser mirror's port, 0 for off. Read at start only
  // and never written, so a first start leaves no such value behind; a
  // value that is not a DWORD from 1 to 65535 counts as off.
  uint32_t mirrorPort = 0;
};

// Reads the five values and "MirrorPort" (creating the key if missing); a value that is
// missing or not a 4-byte REG_DWORD gives its field the default. When the
// key cannot be opened nothing changes. Always true.
bool loadSettings(appSettings& settings);

// Writes the five values as DWORD 0 or 1 and "Version"; nothing when the
// key cannot be opened. Always true.
bool saveSettings(const appSettings& settings);

}  // namespace Murmurel
