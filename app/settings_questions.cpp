/*
 * Puts up four message boxes one after another through Ask, which reduces each result to yes, no
 * or stop, and collects the answers in local values before touching the settings.
 */
#include "app/settings_questions.h"

#include "platform/dialogs.h"

namespace Murmurel {

namespace {

enum class answer { yes, no, stop };

answer Ask(const char16_t* text, platform::DefaultButton defaultButton) {
  platform::MessageBoxRequest request;
  request.text = text;
  request.title = u"Murmurel Options";
  request.buttons = platform::MessageButtons::YesNoCancel;
  request.defaultButton = defaultButton;
  request.topmost = true;
  switch (platform::ShowMessageBox(request)) {
    case platform::MessageAnswer::Yes:
      return answer::yes;
    case platform::MessageAnswer::No:
      return answer::no;
    // Cancel lands here, as does any other result the box may give, so an unexpected one is not
    // taken for a No.
    default:
      return answer::stop;
  }
}

}  // namespace

bool askSettingsQuestions(appSettings& settings) {
  using platform::DefaultButton;
  const answer hide =
      Ask(u"Do you want to hide the addon when TeamSpeak is not running?", DefaultButton::Second);
  if (hide == answer::stop) return false;
  const answer perms =
      Ask(u"Do you want to show user permissions on the channel join list?", DefaultButton::Second);
  if (perms == answer::stop) return false;
  const answer aged =
      Ask(u"Do you want to continue showing speakers that have stopped speaking for a brief time?",
          DefaultButton::First);
  if (aged == answer::stop) return false;
  const answer track =
      Ask(u"Do you want to report when a user joins/leaves the server?", DefaultButton::Second);
  if (track == answer::stop) return false;

  // The settings are written only past the last early return. If saveSettings then returns false,
  // the caller's settings already hold the new answers, unlike after a stop, which gives the same
  // result.
  settings.hideWhenTSClosed = hide == answer::yes;
  settings.showUserPerms = perms == answer::yes;
  settings.showAgedSpeakers = aged == answer::yes;
  settings.trackServerUsers = track == answer::yes;
  return saveSettings(settings);
}

}  // namespace Murmurel
