// murmurel.exe's menu and about box at the display's DPI, under Wine on a
// virtual display (scripts/tray-e2e.sh with MURMUREL_TRAY_DPI runs this
// once per DPI, 96 first, with Wine's LogPixels set and Wine restarted).
// Each run measures the line pitch of the menu's items and of the box's
// text (the fonts' heights set it), and keeps it; every run after the
// first holds its pitches against the first's, scaled by the DPI, within
// a pixel. A program drawn at 96 DPI, or stretched as a bitmap, fails
// here. Wine 8 draws a program that declares no DPI awareness at the
// display's DPI as well (tried: the same pitches), so under Wine this
// shows the scaling, not the manifest's part in it; the manifest itself is
// read back by tests/app/resources_win32_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/tray_desktop.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30000;

// The screen's pixels in `area`, 0x00RRGGBB, rows from the top.
std::vector<uint32_t> pixelsOf(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<uint32_t> pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* data = static_cast<const uint32_t*>(bits);
    pixels.assign(data, data + static_cast<size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Where each band of rows holding dark (text) pixels starts inside
// `area`, `inset` pixels off its edges (a frame's lines).
std::vector<int> inkBandStarts(const RECT& area, int inset) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const std::vector<uint32_t> pixels = pixelsOf(area);
  std::vector<int> starts;
  if (pixels.empty()) return starts;
  auto dark = [&](int x, int y) {
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    const int luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
    return luma < 96;
  };
  bool before = false;
  for (int y = inset; y < height - inset; ++y) {
    bool ink = false;
    for (int x = inset; x < width - inset && !ink; ++x) ink = dark(x, y);
    if (ink && !before) starts.push_back(y);
    before = ink;
  }
  return starts;
}

// The text's line pitch, which follows the font's height: from the first
// to the last of the bands `first` to `last`, per line. The menu's items
// two to five begin with capitals, so their bands start at the same
// height in each item.
double pitch(const std::vector<int>& starts, size_t first, size_t last) {
  if (last >= starts.size() || last <= first) return 0;
  return static_cast<double>(starts[last] - starts[first]) / static_cast<double>(last - first);
}

int dpiNow() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

struct Heights {
  int dpi = 0;
  double menu = 0;
  double box = 0;
};

// Kept between the runs, one line each: "dpi menu box".
fs::path resultsFile() { return platform::EnvironmentValue("MURMUREL_DPI_RESULTS").value_or(""); }

std::vector<Heights> earlierRuns() {
  std::vector<Heights> runs;
  std::ifstream in(resultsFile());
  Heights h;
  while (in >> h.dpi >> h.menu >> h.box) runs.push_back(h);
  return runs;
}

TEST(Dpi, TheMenuAndTheBoxScaleWithTheDisplay) {
  // Wine's desktop starts its taskbar beside the program: waited for.
  ASSERT_TRUE(waitFor([] { return taskbarRect().has_value(); }, kWaitMs))
      << "no taskbar: run through scripts/tray-e2e.sh";
  ASSERT_FALSE(resultsFile().empty());
  const int wanted = std::atoi(platform::EnvironmentValue("MURMUREL_DPI").value_or("0").c_str());
  ASSERT_EQ(dpiNow(), wanted) << "Wine's LogPixels did not take";

  AppletRun run(RunSetup{"server \"DPI Server\"\n", "", {}});
  ASSERT_TRUE(run.start());
  std::optional<POINT> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = iconInTaskbar()).has_value(); }, kWaitMs));

  Heights now;
  now.dpi = wanted;
  click(*icon, true);
  ASSERT_TRUE(waitFor([] { return !visibleWindows(L"#32768").empty(); }, 5000));
  // Shown is not yet painted: on a loaded machine the items come a moment
  // later, so the first five items' text is waited for (a bound, not a
  // pause).
  RECT menu{};
  std::vector<int> items;
  waitFor(
      [&] {
        GetWindowRect(visibleWindows(L"#32768").front(), &menu);
        items = inkBandStarts(menu, 4);
        return items.size() > 4;
      },
      5000);
  now.menu = pitch(items, 1, 4);
  if (std::optional<std::string> folder = platform::EnvironmentValue("MURMUREL_TRAY_SHOTS")) {
    const RECT bar = *taskbarRect();
    screenshot(RECT{menu.left - 10, menu.top - 10, bar.right, bar.bottom},
               (fs::path(*folder) / ("tray-menu-" + std::to_string(wanted * 100 / 96) + ".bmp"))
                   .string());
  }
  // About: the fifth item.
  for (int i = 0; i < 5; ++i) pressKey(VK_DOWN);
  pressKey(VK_RETURN);
  HWND about = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        std::vector<HWND> found = visibleWindows(L"#32770", L"About Murmurel");
        about = found.empty() ? nullptr : found.front();
        return about != nullptr;
      },
      10000));
  // The box's text: its static control with text (the icon has none).
  HWND text = FindWindowExW(about, nullptr, L"Static", nullptr);
  while (text != nullptr && windowText(text).empty()) text = FindWindowExW(about, text, L"Static", nullptr);
  ASSERT_NE(text, nullptr);
  RECT textArea{};
  GetWindowRect(text, &textArea);
  // "Murmurel 1.09", a blank line, "TeamSpeak on ...": two lines apart,
  // both begun by capitals (the lines further down wrap with the box).
  // Painted a moment after it shows, as the menu.
  std::vector<int> lines;
  waitFor([&] { return (lines = inkBandStarts(textArea, 0)).size() > 1; }, 5000);
  now.box = pitch(lines, 0, 1) / 2;
  PostMessageW(about, WM_CLOSE, 0, 0);
  std::cout << "at " << wanted << " DPI: menu items " << now.menu << " px apart, the box's "
            << lines.size() << " lines " << now.box << " px apart\n";
  EXPECT_GT(now.menu, 8);
  EXPECT_GT(now.box, 8);

  const std::vector<Heights> before = earlierRuns();
  {
    std::ofstream out(resultsFile(), std::ios::app);
    out << now.dpi << ' ' << now.menu << ' ' << now.box << '\n';
  }
  if (before.empty()) return;
  const Heights& base = before.front();
  ASSERT_EQ(base.dpi, 96) << "the first run is at 96 DPI";
  const double scale = static_cast<double>(wanted) / base.dpi;
  EXPECT_NEAR(now.menu, base.menu * scale, 1.0) << "menu at " << wanted << " DPI";
  EXPECT_NEAR(now.box, base.box * scale, 1.0) << "box at " << wanted << " DPI";
}

}  // namespace

}  // namespace Murmurel::test

// Before anything measures: this test reads the screen in real pixels.
int main(int argc, char** argv) {
  SetProcessDPIAware();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
