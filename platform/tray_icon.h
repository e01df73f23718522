// The program's icon in the notification area, with its tooltip, its menu
// and its notifications. It lives on a thread of its own with a hidden
// window and that window's message loop, so the caller (the applet's pass)
// never waits on the shell, a menu or a user; the icon never calls back
// into the caller either: a picked command goes into a mailbox that the
// caller empties when it likes, as it reads the soft buttons.
//
// Windows: Shell_NotifyIconW on a hidden top-level window (a message-only
// window would miss the shell's "TaskbarCreated" broadcast, after which the
// icon is added again); right click opens the menu, a double click picks
// the first item, a click on a notification picks its command.
// Linux: a stand-in with no thread and nothing to see: it keeps what the
// icon would show, so tests can read it (ViewForTesting) and pick commands
// (PickForTesting) exactly where a click would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Murmurel::platform {

// Command 0 is never a command: an item with it is a separator.
struct TrayMenuItem {
  uint32_t command = 0;
  std::u16string text;
  bool checkable = false;
  bool checked = false;
};

struct TrayIconSetup {
  // The class name of the hidden window, unique to the program; others
  // (the end-to-end test) find the window by it.
  std::u16string windowClass;
  // The icon group in the program's resources (Windows), small size.
  int iconResource = 1;
  std::u16string tooltip;
  // The first item is the menu's default, which a double click picks.
  std::vector<TrayMenuItem> menu;
};

struct TrayNotification {
  std::u16string title;
  std::u16string text;
  // Picked when the user clicks the notification; 0 for none.
  uint32_t clickCommand = 0;
};

// What the icon shows now: what was last handed to the shell.
struct TrayView {
  bool shown = false;  // the shell has the icon (Windows: NIM_ADD worked)
  std::u16string tooltip;
  std::vector<TrayMenuItem> menu;
  std::vector<TrayNotification> notifications;  // every one shown, in order
  uint32_t tooltipChanges = 0;                  // texts handed over after the first
  uint32_t additions = 0;                       // times the icon was added
};

// The steps of Start that tests can make fail, as the system would.
enum class TrayStep { None, Thread, Window, Icon };
void SetTrayFailureForTesting(TrayStep step);

class TrayIcon {
 public:
  // Starts the thread, makes the window and adds the icon, and returns
  // once the icon is there or known not to be. Null, with a sentence in
  // `failure`, when the thread or the window cannot be made. A shell that
  // refuses the icon is no failure: `failure` then says so, the icon is
  // not shown and is added when the shell announces itself again.
  static std::unique_ptr<TrayIcon> Start(const TrayIconSetup& setup, std::string& failure);
  // Removes the icon, ends the thread and waits for it; a menu still open
  // is closed.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // From any thread; each returns at once. The tooltip is cut to what the
  // shell takes (127 code units); an unchanged text is not handed over.
  void SetTooltip(const std::u16string& text);
  void SetChecked(uint32_t command, bool checked);
  void Notify(const TrayNotification& notification);

  // The oldest command picked and not yet taken. From any thread.
  std::optional<uint32_t> TakeCommand();

  // The icon of this process that is started, if any.
  static std::optional<TrayView> ViewForTesting();
  // Picks a command of the started icon as a click would; false when none
  // is started.
  static bool PickForTesting(uint32_t command);

  struct State;

 private:
  explicit TrayIcon(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The longest tooltip the shell shows, without its terminating zero.
inline constexpr size_t kTrayTooltipLimit = 127;

}  // namespace Murmurel::platform
