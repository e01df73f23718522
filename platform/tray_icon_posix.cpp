// The Linux stand-in: no desktop is assumed, so nothing is shown; what a
// shell would show is recorded at once, in the caller's thread.
#include <mutex>
#include <string>

#include "platform/tray_icon.h"
#include "platform/tray_icon_state.h"

namespace Murmurel::platform {

bool StartTrayOs(TrayIcon::State& state, std::string& failure) {
  switch (TrayFailureForTesting()) {
    case TrayStep::Thread:
      failure = "the notification area's thread cannot start";
      return false;
    case TrayStep::Window:
      failure = "the notification area's window cannot be made";
      return false;
    case TrayStep::Icon:
      failure = "the notification area refused the icon; it is added when the shell starts again";
      break;
    case TrayStep::None:
      break;
  }
  std::lock_guard<std::mutex> hold(state.mutex);
  state.view.tooltip = state.setup.tooltip;
  state.view.shown = failure.empty();
  state.view.additions = state.view.shown ? 1 : 0;
  return true;
}

void WakeTrayOs(TrayIcon::State& state) {
  TrayPending pending = TakeTrayPending(state);
  std::lock_guard<std::mutex> hold(state.mutex);
  if (pending.tooltip && pending.tooltipText != state.view.tooltip) {
    state.view.tooltip = pending.tooltipText;
    ++state.view.tooltipChanges;
  }
  for (const auto& [command, checked] : pending.checks) {
    SetTrayMenuChecked(state.view.menu, command, checked);
  }
  for (const TrayNotification& notification : pending.notifications) {
    // As on Windows, only an icon the shell has can show a notification.
    if (!state.view.shown) continue;
    state.view.notifications.push_back(notification);
    state.notificationCommand = notification.clickCommand;
  }
}

void StopTrayOs(TrayIcon::State& state) { state.view.shown = false; }

}  // namespace Murmurel::platform
