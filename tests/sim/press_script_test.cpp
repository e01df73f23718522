// The planned presses of MURMUREL_LCD_PRESS: what reads, what is refused.
#include "sim/lcdmanager/press_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using Murmurel::sim::parsePressScript;
using Murmurel::sim::pressedAtRead;
using Murmurel::sim::pressWindow;

TEST(PressScript, WindowsHoldTheirButtonsForTheirReads) {
  std::vector<pressWindow> windows;
  // Each item is first read, number of reads and button word: 20+30=1 covers reads 20 to 49,
  // 40+5=0x2 covers 40 to 44, and 100+1=8 covers read 100 alone. At read 40 the first two give 1
  // and 2 together, 3.
  ASSERT_TRUE(parsePressScript("20+30=1,40+5=0x2,100+1=8", windows));
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(pressedAtRead(windows, 19), 0u);
  EXPECT_EQ(pressedAtRead(windows, 20), 1u);
  EXPECT_EQ(pressedAtRead(windows, 40), 3u);  // overlapping windows add up
  EXPECT_EQ(pressedAtRead(windows, 49), 1u);
  EXPECT_EQ(pressedAtRead(windows, 50), 0u);
  EXPECT_EQ(pressedAtRead(windows, 100), 8u);
  EXPECT_EQ(pressedAtRead(windows, 101), 0u);
}

TEST(PressScript, AnyMalformedItemRefusesTheWholeScript) {
  // A window is already in the list, so the checks below also show that a refused script leaves
  // the caller's list as it was, even when its first item was well formed.
  const std::vector<pressWindow> before{{5, 1, 4}};
  for (const char* text : {"", "20+30", "20=1", "0+3=1", "20+30=1,", "20+30=1;4+1=2", "a+1=1",
                           "-1+2=1", "1+2=0x100000000", "1+2=1 "}) {
    std::vector<pressWindow> windows = before;
    EXPECT_FALSE(parsePressScript(text, windows)) << text;
    ASSERT_EQ(windows.size(), 1u) << text;
    EXPECT_EQ(windows[0].firstRead, 5u);
  }
}

}  // namespace

}  // namespace Murmurel::test
