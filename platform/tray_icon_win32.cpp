/*
 * Shows a notification-area icon from a thread of its own, since a window's messages arrive on the
 * thread that made it. StartTrayOs starts that thread and blocks until it has made a hidden window
 * and tried to add the icon. After that, other threads reach it by posting messages;
 * TrayWindowProc turns these, and the shell's own, into tooltip changes, notifications, a menu or
 * a picked command. What the shell accepted is kept in state.view under state.mutex, while a
 * separate mutex serves the start handshake. StopTrayOs comes last: it ends the thread and frees
 * what StartTrayOs allocated.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/tray_icon.h"
#include "platform/tray_icon_state.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {

// The shell's messages about the icon, and ours to the window.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kWakeMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
constexpr UINT kIconId = 1;
// Sent by the shell when a notification is clicked (shellapi: NIN_BALLOONUSERCLICK).
constexpr UINT kBalloonClicked = WM_USER + 5;

template <size_t N>
void CopyInto(wchar_t (&field)[N], const std::u16string& text) {
  // One element stays free for the terminator: with N = 128, a text of 127 is copied whole and one
  // of 128 is cut to 127.
  const size_t count = text.size() < N ? text.size() : N - 1;
  for (size_t i = 0; i < count; ++i) field[i] = static_cast<wchar_t>(text[i]);
  field[count] = L'\0';
}

}  // namespace

struct TrayOsPart {
  std::thread thread;
  HWND window = nullptr;
  HICON icon = nullptr;
  bool ownIcon = false;
  UINT taskbarCreated = 0;
  // Start waits for the thread to say how it went.
  std::mutex readyMutex;
  std::condition_variable readyChanged;
  // Guarded by readyMutex; the flag lets the wait in StartTrayOs survive a spurious wakeup, or a
  // notify that came before the wait began.
  bool ready = false;
  bool windowMade = false;
  std::string failure;
};

namespace {

NOTIFYICONDATAW BaseData(const TrayOsPart& os) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = os.window;
  // The shell knows the icon by window and ID together, so add, modify and delete must pass the
  // same pair.
  data.uID = kIconId;
  return data;
}

// Adds the icon with the current tooltip; true when the shell took it.
bool AddIcon(TrayIcon::State& state) {
  TrayOsPart& os = *state.os;
  NOTIFYICONDATAW data = BaseData(os);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = os.icon;
  std::u16string tooltip;
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    tooltip = state.view.tooltip;
  }
  CopyInto(data.szTip, tooltip);
  // A shell that still holds the icon from before refuses to add it again.
  Shell_NotifyIconW(NIM_DELETE, &data);
  const bool added = TrayFailureForTesting() != TrayStep::Icon && Shell_NotifyIconW(NIM_ADD, &data);
  std::lock_guard<std::mutex> hold(state.mutex);
  state.view.shown = added;
  if (added) ++state.view.additions;
  return added;
}

void ApplyPending(TrayIcon::State& state) {
  TrayOsPart& os = *state.os;
  TrayPending pending = TakeTrayPending(state);
  bool shown = false;
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    for (const auto& [command, checked] : pending.checks) {
      SetTrayMenuChecked(state.view.menu, command, checked);
    }
    shown = state.view.shown;
  }
  if (pending.tooltip) {
    bool changed = false;
    {
      std::lock_guard<std::mutex> hold(state.mutex);
      changed = pending.tooltipText != state.view.tooltip;
      // Stored even while no icon is shown, since AddIcon reads the tooltip from the view when the
      // shell starts again.
      state.view.tooltip = pending.tooltipText;
    }
    if (changed && shown) {
      NOTIFYICONDATAW data = BaseData(os);
      data.uFlags = NIF_TIP;
      CopyInto(data.szTip, pending.tooltipText);
      if (Shell_NotifyIconW(NIM_MODIFY, &data)) {
        std::lock_guard<std::mutex> hold(state.mutex);
        ++state.view.tooltipChanges;
      }
    }
  }
  for (const TrayNotification& notification : pending.notifications) {
    if (!shown) continue;
    NOTIFYICONDATAW data = BaseData(os);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    CopyInto(data.szInfoTitle, notification.title);
    CopyInto(data.szInfo, notification.text);
    if (Shell_NotifyIconW(NIM_MODIFY, &data)) {
      std::lock_guard<std::mutex> hold(state.mutex);
      state.view.notifications.push_back(notification);
      state.notificationCommand = notification.clickCommand;
    }
  }
}

void ShowMenu(TrayIcon::State& state) {
  TrayOsPart& os = *state.os;
  std::vector<TrayMenuItem> menu;
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    // A copy, because TrackPopupMenu runs its own message loop: a kWakeMessage arriving while the
    // menu is open reaches ApplyPending on this same thread, which would deadlock on a mutex still
    // held here.
    menu = state.view.menu;
  }
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return;
  for (const TrayMenuItem& item : menu) {
    if (item.command == 0) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuW(popup, flags, item.command, AsWide(item.text));
  }
  // Marks the first entry as the default because a double-click on the icon picks that same
  // command. FALSE means the entry is found by command, not by position.
  if (!menu.empty() && menu.front().command != 0) {
    SetMenuDefaultItem(popup, menu.front().command, FALSE);
  }
  POINT at{};
  GetCursorPos(&at);
  // Without being the foreground window the menu would not close when the
  // user clicks elsewhere; the message after it lets it close at once.
  SetForegroundWindow(os.window);
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, os.window, nullptr));
  PostMessageW(os.window, WM_NULL, 0, 0);
  DestroyMenu(popup);
  PickTrayCommand(state, command);
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<TrayIcon::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages can arrive before WM_NCCREATE, so the pointer may still be null. WM_NCCREATE stores
  // the state that RunTrayThread passed as CreateWindowExW's last argument, then goes on to
  // DefWindowProcW, as a result of 0 would stop the creation.
  if (state == nullptr) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  TrayOsPart& os = *state->os;
  // The shell broadcasts this when its taskbar is made anew. The zero check matters because
  // WM_NULL is 0: had the registration failed, the WM_NULL that ShowMenu posts would add the icon
  // again.
  if (message == os.taskbarCreated && os.taskbarCreated != 0) {
    AddIcon(*state);
    return 0;
  }
  switch (message) {
    case kIconMessage:
      switch (static_cast<UINT>(lParam)) {
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          ShowMenu(*state);
          break;
        case WM_LBUTTONDBLCLK: {
          uint32_t first = 0;
          {
            std::lock_guard<std::mutex> hold(state->mutex);
            if (!state->view.menu.empty()) first = state->view.menu.front().command;
          }
          PickTrayCommand(*state, first);
          break;
        }
        case kBalloonClicked: {
          uint32_t command = 0;
          {
            std::lock_guard<std::mutex> hold(state->mutex);
            command = state->notificationCommand;
          }
          PickTrayCommand(*state, command);
          break;
        }
        default:
          break;
      }
      return 0;
    case kWakeMessage:
      ApplyPending(*state);
      return 0;
    case kStopMessage:
      // A window can be destroyed only by the thread that made it, which is why StopTrayOs posts a
      // message instead of destroying it itself.
      DestroyWindow(window);
      return 0;
    case WM_DESTROY: {
      // The icon goes while the window handle is still valid; PostQuitMessage then ends the loop
      // in RunTrayThread.
      NOTIFYICONDATAW data = BaseData(os);
      Shell_NotifyIconW(NIM_DELETE, &data);
      {
        std::lock_guard<std::mutex> hold(state->mutex);
        state->view.shown = false;
      }
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void SayReady(TrayOsPart& os, bool windowMade, const std::string& failure) {
  std::lock_guard<std::mutex> hold(os.readyMutex);
  os.ready = true;
  os.windowMade = windowMade;
  os.failure = failure;
  os.readyChanged.notify_all();
}

void RunTrayThread(TrayIcon::State* state) {
  TrayOsPart& os = *state->os;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = TrayWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = AsWide(state->setup.windowClass);
  // Nothing here unregisters the class, so a second start in the same process finds it registered;
  // that counts as success.
  const bool registered =
      RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  // A hidden top-level window, never shown: it gets the shell's broadcast.
  if (registered && TrayFailureForTesting() != TrayStep::Window) {
    os.window = CreateWindowExW(0, AsWide(state->setup.windowClass), L"Murmurel", WS_POPUP, 0, 0, 0,
                                0, nullptr, nullptr, instance, state);
  }
  if (os.window == nullptr) {
    SayReady(
        os, false,
        "the notification area's window cannot be made (system error " +
            std::to_string(TrayFailureForTesting() == TrayStep::Window ? ERROR_NOT_ENOUGH_MEMORY
                                                                       : GetLastError()) +
            ")");
    return;
  }
  os.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  os.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(state->setup.iconResource),
                                          IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  // An icon from LoadImageW without LR_SHARED must be destroyed by its owner; the stock icon from
  // LoadIconW is shared and must not be.
  os.ownIcon = os.icon != nullptr;
  if (os.icon == nullptr) os.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  // Tried before SayReady, so StartTrayOs returns with view.shown and the failure text already
  // settled.
  const bool added = AddIcon(*state);
  SayReady(os, true,
           added ? std::string()
                 : "the notification area refused the icon; it is added when the shell starts "
                   "again");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (os.ownIcon) DestroyIcon(os.icon);
}

}  // namespace

bool StartTrayOs(TrayIcon::State& state, std::string& failure) {
  state.view.tooltip = state.setup.tooltip;
  state.os = new TrayOsPart;
  TrayOsPart& os = *state.os;
  try {
    // Throws what std::thread throws when it cannot start, so a test takes the same cleanup path.
    if (TrayFailureForTesting() == TrayStep::Thread) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    os.thread = std::thread(RunTrayThread, &state);
  } catch (const std::system_error& error) {
    failure = std::string("the notification area's thread cannot start (") + error.what() + ")";
    delete state.os;
    state.os = nullptr;
    return false;
  }
  std::unique_lock<std::mutex> wait(os.readyMutex);
  os.readyChanged.wait(wait, [&] { return os.ready; });
  // May hold text even when the start succeeds: a refused icon leaves the window running, ready to
  // add it when the taskbar comes back.
  failure = os.failure;
  if (!os.windowMade) {
    // The mutex lives in the part deleted below, so it is released first. The join comes before
    // the delete because the thread may still be using the part.
    wait.unlock();
    os.thread.join();
    delete state.os;
    state.os = nullptr;
    return false;
  }
  return true;
}

void WakeTrayOs(TrayIcon::State& state) {
  if (state.os != nullptr) PostMessageW(state.os->window, kWakeMessage, 0, 0);
}

void StopTrayOs(TrayIcon::State& state) {
  if (state.os == nullptr) return;
  // An open menu ends first; then the window goes, taking the icon along.
  PostMessageW(state.os->window, WM_CANCELMODE, 0, 0);
  PostMessageW(state.os->window, kStopMessage, 0, 0);
  // Joined before the delete, as the thread uses the part until it has destroyed its icon.
  if (state.os->thread.joinable()) state.os->thread.join();
  delete state.os;
  state.os = nullptr;
}

}  // namespace Murmurel::platform
