// The emulator view in terminals of several widths: whole where the LCD
// fits, else a line that says how wide the terminal must be, never a line
// wider than the terminal.
#include "sim/lcdmanager/view_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

TEST(ViewScreen, TheLcdOnlyWhereItFits) {
  const std::vector<uint8_t> pixels(160 * 43, 255);
  for (int columns : {0, 162, 240, 161, 100, 30}) {
    const std::vector<std::string> lines =
        Murmurel::sim::viewScreen(pixels.data(), " status", "", columns);
    const bool fits = columns == 0 || columns >= 162;
    if (fits) {
      ASSERT_EQ(lines.size(), 1u + 22u + 1u + 2u) << columns;
      EXPECT_EQ(lines[1].substr(0, 6), "\xE2\x94\x82\xE2\x96\x88") << columns;  // lit pixels
      EXPECT_EQ(lines[24], " status") << columns;
    } else {
      ASSERT_EQ(lines.size(), 2u) << columns;
      for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<size_t>(columns));
      const std::string expected = " The LCD view needs a terminal 162 columns wide; this one has " +
                                   std::to_string(columns) + ".";
      EXPECT_EQ(lines[0].substr(0, expected.size()), expected.substr(0, lines[0].size()))
          << columns;
    }
    EXPECT_NE(lines.back().find("Ctrl-C quits"), std::string::npos) << columns;
  }
}

}  // namespace

}  // namespace Murmurel::test
