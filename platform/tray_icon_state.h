// Private to tray_icon_*.cpp: what both builds keep of an icon, and the
// hooks each build's file defines.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/tray_icon.h"

namespace Murmurel::platform {

struct TrayOsPart;

struct TrayIcon::State {
  TrayIconSetup setup;
  std::mutex mutex;
  // What the shell was last given (the thread's copy of the truth).
  TrayView view;
  // Asked for and not yet handed to the shell.
  std::u16string wantedTooltip;
  bool tooltipPending = false;
  std::vector<std::pair<uint32_t, bool>> checksPending;
  std::deque<TrayNotification> notificationsPending;
  // Picked and not yet taken.
  std::deque<uint32_t> mailbox;
  // The click command of the notification shown last.
  uint32_t notificationCommand = 0;
  TrayOsPart* os = nullptr;
};

// What is pending, taken out under the lock for the thread to hand over.
struct TrayPending {
  bool tooltip = false;
  std::u16string tooltipText;
  std::vector<std::pair<uint32_t, bool>> checks;
  std::deque<TrayNotification> notifications;
};
TrayPending TakeTrayPending(TrayIcon::State& state);
void PickTrayCommand(TrayIcon::State& state, uint32_t command);
void SetTrayMenuChecked(std::vector<TrayMenuItem>& menu, uint32_t command, bool checked);
TrayStep TrayFailureForTesting();

// Each build's file: start the thread, window and icon (false with the
// reason in `failure` when the icon cannot work at all); tell the thread
// that something is pending; end it all and free `state.os`.
bool StartTrayOs(TrayIcon::State& state, std::string& failure);
void WakeTrayOs(TrayIcon::State& state);
void StopTrayOs(TrayIcon::State& state);

}  // namespace Murmurel::platform
