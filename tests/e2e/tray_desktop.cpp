/*
 * Acts on the desktop from outside the applet: synthetic mouse and keyboard input goes in through
 * SendInput, and results are read back from screen pixels and from windows of other processes. The
 * taskbar's rectangle bounds the pixel search for the icon, and the point found there is what
 * callers click or hover over. Tooltip lookups share one enumeration of top-level windows,
 * filtered by class and then by text. Nothing is cached between calls, so an answer holds only for
 * the moment it was taken and callers poll with waitFor.
 */
#include "tests/e2e/tray_desktop.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace Murmurel::test {

namespace {

// The icon's face colour (assets/app_icon.txt), as the 16 px picture
// draws it away from its edges.
constexpr COLORREF kFace = RGB(0x2f, 0x7f, 0xe0);

void sendMouse(DWORD flags, POINT at) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  // Absolute mouse input runs from 0 to 65535 across the primary screen, so the last pixel, width
  // - 1, must map to 65535. On a screen 1024 wide, x = 512 gives 512 * 65535 / 1023 = 32799.
  input.mi.dx = static_cast<LONG>(at.x * 65535 / (width - 1));
  input.mi.dy = static_cast<LONG>(at.y * 65535 / (height - 1));
  // The move goes with every event, so a button changes state at `at` wherever the pointer was;
  // flags of 0 make a plain move.
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
}

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Looks before the first pause and again after the last, so 0 still gives one look and 250 gives
// four, at 0, 100, 200 and 300 ms. Only the pauses are counted: a slow `done` makes the real wait
// longer.
bool waitFor(const std::function<bool()>& done, uint32_t milliseconds) {
  for (uint32_t waited = 0;; waited += 100) {
    if (done()) return true;
    if (waited >= milliseconds) return false;
    pause(100);
  }
}

std::optional<RECT> taskbarRect() {
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  RECT rect{};
  if (taskbar == nullptr || !IsWindowVisible(taskbar) || !GetWindowRect(taskbar, &rect)) {
    return std::nullopt;
  }
  return rect;
}

std::optional<POINT> iconInTaskbar() {
  std::optional<RECT> bar = taskbarRect();
  if (!bar) return std::nullopt;
  const int width = bar->right - bar->left;
  const int height = bar->bottom - bar->top;
  // One copy of the taskbar, then a look at its pixels.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  long sumX = 0, sumY = 0, count = 0;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, bar->left, bar->top, SRCCOPY);
    // GDI may batch its drawing; the copy must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // A COLORREF keeps red in its lowest byte, a 32-bit DIB pixel keeps blue there, so the colour
    // is rebuilt as 0x2F7FE0. The top byte of a pixel carries no colour and is masked off below.
    const uint32_t face = (GetRValue(kFace) << 16) | (GetGValue(kFace) << 8) | GetBValue(kFace);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if ((pixels[y * width + x] & 0xFFFFFF) != face) continue;
        sumX += bar->left + x;
        sumY += bar->top + y;
        ++count;
      }
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The 16 px face has well over 40 such pixels; a stray one is not it.
  if (count < 40) return std::nullopt;
  // The count is at least 40 here, so the division is defined; a bitmap that could not be made
  // leaves it at 0 and has already returned.
  return POINT{sumX / count, sumY / count};
}

void moveMouse(POINT at) { sendMouse(0, at); }

void click(POINT at, bool right) {
  moveMouse(at);
  pause(100);
  sendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, at);
  pause(50);
  sendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, at);
}

void doubleClick(POINT at) {
  moveMouse(at);
  pause(100);
  // The second press follows the first after about 90 ms at the same point, well within Windows'
  // default double-click time of 500 ms.
  for (int i = 0; i < 2; ++i) {
    sendMouse(MOUSEEVENTF_LEFTDOWN, at);
    pause(30);
    sendMouse(MOUSEEVENTF_LEFTUP, at);
    pause(60);
  }
}

void pressKey(WORD key) {
  INPUT input[2]{};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // Down and up go in one call, so no other input can come between them. The pause then gives the
  // window time to act before the next key.
  SendInput(2, input, sizeof input[0]);
  pause(150);
}

// A window that is hung or gone gives an empty string, the same as one without text; the timeout
// keeps the test from hanging with it. Text beyond 1023 characters is cut.
std::wstring windowText(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 2000, &copied)) {
    return {};
  }
  return std::wstring(text, copied < 1024 ? copied : 1023);
}

namespace {

struct windowSearch {
  const wchar_t* windowClass;
  const wchar_t* title;
  std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<windowSearch*>(context);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (lstrcmpiW(name, search->windowClass) != 0 || !IsWindowVisible(window)) return TRUE;
  // Asked last because it sends a message to another process and may take up to 2 seconds. The
  // title must match exactly, while the class ignores case; a null title accepts any.
  if (search->title != nullptr && windowText(window) != search->title) return TRUE;
  search->found.push_back(window);
  // TRUE keeps the enumeration going, also after a match; FALSE would end it and lose later
  // windows.
  return TRUE;
}

}  // namespace

std::vector<HWND> visibleWindows(const wchar_t* windowClass, const wchar_t* title) {
  windowSearch search{windowClass, title, {}};
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<std::wstring> shownTip(const std::wstring& part) {
  for (HWND tip : visibleWindows(L"tooltips_class32")) {
    const std::wstring text = windowText(tip);
    if (text.find(part) != std::wstring::npos) return text;
  }
  return std::nullopt;
}

std::optional<RECT> shownTipRect(const std::wstring& part) {
  for (HWND tip : visibleWindows(L"tooltips_class32")) {
    RECT rect{};
    // A tip can vanish between the two calls; the search then goes on to the next one.
    if (windowText(tip).find(part) != std::wstring::npos && GetWindowRect(tip, &rect)) return rect;
  }
  return std::nullopt;
}

std::optional<std::wstring> hoverTooltip(POINT icon) {
  // Away first, so the shell shows the tip afresh with its current text.
  moveMouse(POINT{icon.x - 300, icon.y - 300});
  pause(400);
  moveMouse(icon);
  pause(100);
  // A second, slightly different position gives the shell another mouse move over the icon.
  moveMouse(POINT{icon.x + 1, icon.y});
  std::optional<std::wstring> text;
  // The result can be ignored: on a timeout `text` is still empty, which tells the caller the
  // same.
  waitFor(
      [&] {
        text = shownTip(L"Murmurel:");
        return text.has_value();
      },
      4000);
  return text;
}

bool screenshot(const RECT& area, const std::string& file) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a .bmp file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool written = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    // Rows in a .bmp file are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and
    // takes 16.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes, since 24-bit colour has
    // no palette. Hence only bmiHeader is written, not the whole BITMAPINFO.
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), size);
    written = out.good();
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

}  // namespace Murmurel::test
