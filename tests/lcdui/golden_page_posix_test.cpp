// Whole frames of the applet's page compared exactly with checked-in text
// files. Linux only: the glyphs are those of the raster's pinned font.
// MURMUREL_UPDATE_GOLDEN=1 rewrites the files from what is drawn now.
#include <gtest/gtest.h>

#include <string>

#include "lcdui/CLCDText.h"
#include "tests/support/golden_file.h"
#include "tests/support/laid_out_page.h"

namespace Murmurel::test {

namespace {

// Draws the page and compares its frame with golden/<name>.txt.
void expectGolden(LaidOutPage& page, const std::string& name) {
  const LcdScreenBitmap* frame = page.draw();
  ASSERT_NE(frame, nullptr);
  expectGoldenFrame(*frame, name);
}

TEST(GoldenPage, ConnectedPageWithFourLinesAndThreeIcons) {
  LaidOutPage page;
  ASSERT_TRUE(page.ready());
  page.setLine(0, u"Murmurel Test Server");
  page.setLine(1, u"Lobby (3)");
  page.setLine(2, u"Alice Bob (Carol)");
  page.setLine(3, u"+Dave -Eve <+Frank>");
  page.showIcons(true, true);
  expectGolden(page, "connected_page");
}

TEST(GoldenPage, NotConnectedPageAndLinesCutAtTheirEdges) {
  LaidOutPage page;
  ASSERT_TRUE(page.ready());
  page.setLine(0, u"Murmurel 1.09 TS Not Running");
  page.setLine(1, u"A channel with a name far too long for the line (12)");
  page.setLine(2, u"Somebody Speaking Louder Than Everybody Else (Quiet)");
  page.setLine(3, u"");
  page.showIcons(true, false);
  expectGolden(page, "not_connected_page");
}

// Line 3 changes among unchanged lines and icons, the page drawing only
// what changed: the frame is the golden one, which a fresh page drawing
// the same texts whole gives too.
TEST(GoldenPage, LineThreeChangedAmongUnchangedObjects) {
  const char16_t* lines[4] = {u"Murmurel Test Server", u"Lobby (3)", u"Alice Bob (Carol)",
                              u"+Dave -Eve <+Frank>"};
  LaidOutPage kept;
  ASSERT_TRUE(kept.ready());
  for (size_t line = 0; line < 4; ++line) kept.setLine(line, lines[line]);
  kept.showIcons(true, true);
  ASSERT_NE(kept.draw(), nullptr);
  lines[2] = u"Carol (Alice Bob)";
  kept.setLine(2, lines[2]);
  expectGolden(kept, "connected_page_line3_changed");
  LaidOutPage fresh;
  ASSERT_TRUE(fresh.ready());
  for (size_t line = 0; line < 4; ++line) fresh.setLine(line, lines[line]);
  fresh.showIcons(true, true);
  expectGolden(fresh, "connected_page_line3_changed");
}

// The kit's other text options on the applet's lines, reached through the
// handles the facade gave out.
TEST(GoldenPage, InvertedBoldLine) {
  LaidOutPage page;
  ASSERT_TRUE(page.ready());
  auto* first = dynamic_cast<CLCDText*>(page.layout().lines[0]);
  auto* third = dynamic_cast<CLCDText*>(page.layout().lines[2]);
  auto* fourth = dynamic_cast<CLCDText*>(page.layout().lines[3]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  ASSERT_NE(fourth, nullptr);
  page.setLine(0, u"Speaking");
  first->SetFontWeight(700);
  first->SetInverted(TRUE);
  page.setLine(2, u"centred");
  third->SetAlignment(1);
  page.setLine(3, u"right");
  fourth->SetAlignment(2);
  page.showIcons(true, false);
  expectGolden(page, "inverted_bold_page");
}

}  // namespace

}  // namespace Murmurel::test
