// The questions that change four of the settings, asked when the user
// configures the applet from the LCD manager.
#pragma once

#include "settings/settings.h"

namespace Murmurel {

// Four Yes/No/Cancel questions; after the fourth answer the fields change
// together and are saved (the result of saveSettings). Any answer but Yes
// or No ends the questions: nothing changes or is saved, and the result is
// false. registerCallback is not asked.
bool askSettingsQuestions(appSettings& settings);

}  // namespace Murmurel
