// The Windows desktop as a user meets it, for the notification-area test:
// the taskbar of Wine's shell, real mouse and keyboard input (SendInput),
// the windows other programs show, and screenshots. Windows build only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Murmurel::test {

// Waits up to `milliseconds` for `done`, looking every 100 ms.
bool waitFor(const std::function<bool()>& done, uint32_t milliseconds);

// The taskbar's rectangle; empty when the shell shows none.
std::optional<RECT> taskbarRect();
// Where the application's picture is drawn in the taskbar: the centre of
// the pixels of its blue face; nothing when it is not there.
std::optional<POINT> iconInTaskbar();

void moveMouse(POINT at);
void click(POINT at, bool right);
void doubleClick(POINT at);
void pressKey(WORD key);

// The text of a window of any process (WM_GETTEXT, which the system
// carries across processes).
std::wstring windowText(HWND window);
// Visible top-level windows of a class (and, when given, a title).
std::vector<HWND> visibleWindows(const wchar_t* windowClass, const wchar_t* title = nullptr);
// The text of the tooltip or balloon now shown that contains `part`.
std::optional<std::wstring> shownTip(const std::wstring& part);

// The screen rectangle of that tooltip or balloon.
std::optional<RECT> shownTipRect(const std::wstring& part);

// Hovers over the icon until the shell shows its tooltip; its text.
std::optional<std::wstring> hoverTooltip(POINT icon);

// A bitmap file of a part of the screen; false when it cannot be written.
bool screenshot(const RECT& area, const std::string& file);

}  // namespace Murmurel::test
