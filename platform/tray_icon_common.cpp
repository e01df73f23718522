/*
 * Keeps the part of the tray icon that is the same on each system: a State under a mutex, through
 * which requests go to the icon and picked commands come back. The setters note what is wanted
 * under the lock, release it and call WakeTrayOs; TakeTrayPending collects those requests, and
 * PickTrayCommand fills the mailbox that TakeCommand empties. Where both locks are needed,
 * g_startedMutex is taken before the icon's own.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/tray_icon.h"
#include "platform/tray_icon_state.h"

namespace Murmurel::platform {

namespace {

std::atomic<TrayStep> g_failure{TrayStep::None};
// The started icon, for the test views; guarded by its own lock, taken
// before an icon's.
std::mutex g_startedMutex;
TrayIcon::State* g_started = nullptr;

std::u16string CutTooltip(const std::u16string& text) {
  return text.size() > kTrayTooltipLimit ? text.substr(0, kTrayTooltipLimit) : text;
}

}  // namespace

void SetTrayFailureForTesting(TrayStep step) { g_failure.store(step); }
TrayStep TrayFailureForTesting() { return g_failure.load(); }

// Empties all requests in one locked step, so the receiver can act on them without the lock and
// gets each one once. Several tooltip changes between two calls collapse into the latest text,
// while each check and notification is kept.
TrayPending TakeTrayPending(TrayIcon::State& state) {
  std::lock_guard<std::mutex> hold(state.mutex);
  TrayPending pending;
  pending.tooltip = std::exchange(state.tooltipPending, false);
  if (pending.tooltip) pending.tooltipText = state.wantedTooltip;
  pending.checks = std::exchange(state.checksPending, {});
  pending.notifications = std::exchange(state.notificationsPending, {});
  return pending;
}

void PickTrayCommand(TrayIcon::State& state, uint32_t command) {
  // 0 stands for separators and for notifications without a click command.
  if (command == 0) return;
  std::lock_guard<std::mutex> hold(state.mutex);
  // A user cannot click faster than a pass empties the box; the bound only
  // keeps a stuck caller from growing it.
  if (state.mailbox.size() < 32) state.mailbox.push_back(command);
}

void SetTrayMenuChecked(std::vector<TrayMenuItem>& menu, uint32_t command, bool checked) {
  for (TrayMenuItem& item : menu) {
    if (item.command == command && item.checkable) item.checked = checked;
  }
}

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<TrayIcon> TrayIcon::Start(const TrayIconSetup& setup, std::string& failure) {
  auto state = std::make_unique<State>();
  state->setup = setup;
  // Cut as in SetTooltip, so setting the same overlong text again compares equal there and is not
  // handed over.
  state->setup.tooltip = CutTooltip(setup.tooltip);
  state->wantedTooltip = state->setup.tooltip;
  state->view.menu = setup.menu;
  failure.clear();
  if (!StartTrayOs(*state, failure)) return nullptr;
  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(state)));
  std::lock_guard<std::mutex> hold(g_startedMutex);
  g_started = icon->state_.get();
  return icon;
}

TrayIcon::~TrayIcon() {
  {
    std::lock_guard<std::mutex> hold(g_startedMutex);
    // A later Start may have registered another icon, which must stay when this one goes.
    if (g_started == state_.get()) g_started = nullptr;
  }
  // Comes after the icon is unregistered, so the test functions can no longer reach the state
  // while it is stopped and freed.
  StopTrayOs(*state_);
}

void TrayIcon::SetTooltip(const std::u16string& text) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    std::u16string cut = CutTooltip(text);
    if (cut == state_->wantedTooltip) return;
    state_->wantedTooltip = std::move(cut);
    state_->tooltipPending = true;
  }
  // The lock is released first, since a wake that collects the requests through TakeTrayPending
  // needs the same mutex, which is not recursive.
  WakeTrayOs(*state_);
}

void TrayIcon::SetChecked(uint32_t command, bool checked) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->checksPending.emplace_back(command, checked);
  }
  WakeTrayOs(*state_);
}

void TrayIcon::Notify(const TrayNotification& notification) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->notificationsPending.push_back(notification);
  }
  WakeTrayOs(*state_);
}

std::optional<uint32_t> TrayIcon::TakeCommand() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  if (state_->mailbox.empty()) return std::nullopt;
  uint32_t command = state_->mailbox.front();
  state_->mailbox.pop_front();
  return command;
}

std::optional<TrayView> TrayIcon::ViewForTesting() {
  std::lock_guard<std::mutex> hold(g_startedMutex);
  if (g_started == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> holdIcon(g_started->mutex);
  return g_started->view;
}

bool TrayIcon::PickForTesting(uint32_t command) {
  std::lock_guard<std::mutex> hold(g_startedMutex);
  if (g_started == nullptr) return false;
  // Holding g_startedMutex across the pick keeps the destructor from freeing the state meanwhile.
  PickTrayCommand(*g_started, command);
  return true;
}

}  // namespace Murmurel::platform
