// A whole frame of a facade page, as the LCD manager received it, compared
// exactly with a checked-in text file. Linux only: the glyphs are those of
// the raster's pinned font. MURMUREL_UPDATE_GOLDEN=1 rewrites the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lcdui/CEzLcd.h"
#include "tests/support/facade_fixture.h"
#include "tests/support/golden_file.h"
#include "tests/support/streaming_fixture.h"

namespace Murmurel::test {

namespace {

const std::filesystem::path kGolden = kGoldenFolder / "facade_scrolled.txt";

TEST_F(FacadeTest, GoldenFrameOfABoldLineAndAScrolledLine) {
  CLCDBase* title = lcd->AddTextObject(CEzLcd::kStaticText, 2, 1, 160);
  CLCDBase* line = lcd->AddTextObject(CEzLcd::kScrollingText, 1, 0, 160);
  ASSERT_EQ(lcd->SetObjectOrigin(line, 0, 24), S_OK);
  ASSERT_EQ(lcd->SetObjectText(title, u"Murmurel"), S_OK);
  ASSERT_EQ(lcd->SetObjectText(line, kLongText), S_OK);
  // 2 s standing, the switch, then the first step of 7 pixels.
  for (int i = 0; i < 65; ++i) Pass();
  const std::string actual = LastFrame();

  EXPECT_EQ(frameTextDiff(readGoldenFile(kGolden, actual), actual), "") << kGolden.string();
}

}  // namespace

}  // namespace Murmurel::test
