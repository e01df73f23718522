// The notification-area icon's own thread and window under Wine, without
// a shell (the unit run has no desktop): the window is there under its
// class, the shell's messages to it become commands in the mailbox, the
// pending changes reach it from another thread, and the start fails
// cleanly where the system's calls would.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/tray_icon.h"

namespace Murmurel::test {

namespace {

using platform::TrayIcon;

constexpr wchar_t kClass[] = L"MurmurelTrayTestWindow";
constexpr UINT kIconMessage = WM_APP + 1;

platform::TrayIconSetup setup() {
  platform::TrayIconSetup s;
  s.windowClass = u"MurmurelTrayTestWindow";
  s.tooltip = u"Murmurel: testing";
  s.menu = {{7, u"First", false, false}, {0, u"", false, false}, {9, u"Last", true, false}};
  return s;
}

std::optional<uint32_t> takeWithin(TrayIcon& icon, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (std::optional<uint32_t> command = icon.TakeCommand()) return command;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(TrayIconWindow, TheShellsMessagesBecomeCommands) {
  std::string failure;
  std::unique_ptr<TrayIcon> icon = TrayIcon::Start(setup(), failure);
  ASSERT_NE(icon, nullptr) << failure;
  HWND window = FindWindowW(kClass, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));

  // A double click picks the first item.
  PostMessageW(window, kIconMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_EQ(takeWithin(*icon, 2000), 7u);
  // A click on a notification picks its command, once one was shown.
  icon->Notify({u"Murmurel", u"Something", 9});
  PostMessageW(window, kIconMessage, 1, WM_USER + 5);
  std::optional<uint32_t> clicked = takeWithin(*icon, 2000);
  std::optional<platform::TrayView> view = TrayIcon::ViewForTesting();
  ASSERT_TRUE(view.has_value());
  if (view->shown) {
    EXPECT_EQ(clicked, 9u);
  } else {
    // No shell to show it: nothing was shown, so nothing can be clicked.
    EXPECT_FALSE(clicked.has_value());
    EXPECT_TRUE(view->notifications.empty());
  }
  // Nothing else came: a mouse move is no command.
  PostMessageW(window, kIconMessage, 1, WM_MOUSEMOVE);
  EXPECT_FALSE(takeWithin(*icon, 200).has_value());

  // A check mark set from this thread reaches the window's copy.
  icon->SetChecked(9, true);
  for (int i = 0; i < 200 && !TrayIcon::ViewForTesting()->menu[2].checked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(TrayIcon::ViewForTesting()->menu[2].checked);

  icon.reset();
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr) << "the window went with the icon";
  EXPECT_FALSE(TrayIcon::ViewForTesting().has_value());
}

TEST(TrayIconWindow, FailingSystemCallsGiveNoIconAndSayWhy) {
  struct failureCase {
    platform::TrayStep step;
    const char* said;
  };
  const failureCase cases[] = {
      {platform::TrayStep::Thread, "thread cannot start"},
      {platform::TrayStep::Window, "window cannot be made"},
  };
  for (const failureCase& c : cases) {
    platform::SetTrayFailureForTesting(c.step);
    std::string failure;
    std::unique_ptr<TrayIcon> icon = TrayIcon::Start(setup(), failure);
    platform::SetTrayFailureForTesting(platform::TrayStep::None);
    EXPECT_EQ(icon, nullptr) << c.said;
    EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
    EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  }
  // A shell that refuses the icon leaves it started but not shown.
  platform::SetTrayFailureForTesting(platform::TrayStep::Icon);
  std::string failure;
  std::unique_ptr<TrayIcon> icon = TrayIcon::Start(setup(), failure);
  platform::SetTrayFailureForTesting(platform::TrayStep::None);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(failure.find("refused the icon"), std::string::npos) << failure;
  EXPECT_FALSE(TrayIcon::ViewForTesting()->shown);
}

}  // namespace

}  // namespace Murmurel::test
