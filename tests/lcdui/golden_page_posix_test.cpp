// Whole frames of the applet's page compared exactly with checked-in text
// files. Linux only: the glyphs are those of the raster's pinned font.
// MURMUREL_UPDATE_GOLDEN=1 rewrites the files from what is drawn now.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/library.h"
#include "sim/common/png_writer.h"
#include "tests/lcdui/golden_file.h"
#include "tests/support/frame_text.h"
#include "tests/support/sample_page.h"

namespace Murmurel::test {

namespace {

const std::filesystem::path kGoldenFolder = std::filesystem::path(__FILE__).parent_path() / "golden";

// Draws the page and compares its frame with golden/<name>.txt; a differing
// frame is written beside the program as text and PNG.
void expectGolden(samplePage& sample, const std::string& name) {
  ASSERT_EQ(sample.page().Draw(), S_OK);
  const LcdScreenBitmap& frame = *sample.page().GetScreenBitmap();
  const std::string actual = frameText(frame);
  const std::filesystem::path golden = kGoldenFolder / (name + ".txt");
  const std::string expected = readGoldenFile(golden, actual);
  const std::string diff = frameTextDiff(expected, actual);
  if (diff.empty()) return;
  const std::filesystem::path out =
      std::filesystem::path(platform::ProgramDirectory()) / "golden-actual";
  writeGoldenFile(out / (name + ".txt"), actual);
  Murmurel::sim::writePixelsPng((out / (name + ".png")).string(), kLcdWidth, kLcdHeight, frame.pixels, 4);
  ADD_FAILURE() << name << " differs from " << golden.string() << " (actual frame in "
                << out.string() << "):\n"
                << diff;
}

TEST(GoldenPage, ConnectedPageWithFourLinesAndThreeIcons) {
  samplePage sample;
  ASSERT_EQ(sample.initialize(), S_OK);
  ASSERT_TRUE(sample.iconsLoaded());
  sample.setLine(0, u"Murmurel Test Server");
  sample.setLine(1, u"Lobby (3)");
  sample.setLine(2, u"Alice Bob (Carol)");
  sample.setLine(3, u"+Dave -Eve <+Frank>");
  sample.setSpeakerIconVisible(true);
  expectGolden(sample, "connected_page");
}

TEST(GoldenPage, NotConnectedPageAndLinesCutAtTheirEdges) {
  samplePage sample;
  ASSERT_EQ(sample.initialize(), S_OK);
  ASSERT_TRUE(sample.iconsLoaded());
  sample.setLine(0, u"Murmurel 1.09 TS Not Running");
  sample.setLine(1, u"A channel with a name far too long for the line (12)");
  sample.setLine(2, u"Somebody Speaking Louder Than Everybody Else (Quiet)");
  sample.setLine(3, u"");
  sample.setSpeakerIconVisible(false);
  expectGolden(sample, "not_connected_page");
}

TEST(GoldenPage, InvertedBoldLine) {
  samplePage sample;
  ASSERT_EQ(sample.initialize(), S_OK);
  sample.setLine(0, u"Speaking");
  sample.line(0).SetFontWeight(700);
  sample.line(0).SetInverted(TRUE);
  sample.setLine(2, u"centred");
  sample.line(2).SetAlignment(1);
  sample.setLine(3, u"right");
  sample.line(3).SetAlignment(2);
  sample.setSpeakerIconVisible(false);
  expectGolden(sample, "inverted_bold_page");
}

}  // namespace

}  // namespace Murmurel::test
