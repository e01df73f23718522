// The applet's own page, pinned apart from the code that lays it out: a
// fixed TeamSpeak world run through the real loop, facade and layout, and
// the frame the LCD manager stand-in received compared with a checked-in
// text file, with the rectangle of every page object beside it (line 3
// ends at the screen's right edge, so its width never shows in a frame).
// Linux only: the glyphs are those of the raster's pinned font.
// MURMUREL_UPDATE_GOLDEN=1 rewrites both files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/applet_fixture.h"
#include "tests/support/golden_file.h"

namespace Murmurel::test {

namespace {

const char* kindName(int tag) {
  switch (tag) {
    case CLCDBase::kStaticText:
      return "static";
    case CLCDBase::kScrollingText:
      return "scrolling";
    case CLCDBase::kIcon:
      return "icon";
    default:
      return "untagged";
  }
}

// One row per page object: which it is, its kind, origin, size and whether
// it shows; a missing object reads "missing".
std::string objectTable(const pageLayout& page) {
  struct Named {
    const char* name;
    CLCDBase* handle;
  };
  const Named objects[] = {
      {"line 1", page.lines[0]},
      {"line 2", page.lines[1]},
      {"line 3", page.lines[2]},
      {"line 4", page.lines[3]},
      {"speaker icon", page.speakerIcon},
      {"channel icon", page.channelIcon},
      {"teamspeak icon", page.teamSpeakIcon},
  };
  std::string table = "object          kind         x    y  width height  shown\n";
  for (const Named& object : objects) {
    char row[128];
    if (object.handle == nullptr) {
      std::snprintf(row, sizeof row, "%-15s missing\n", object.name);
    } else {
      CLCDBase& base = *object.handle;
      std::snprintf(row, sizeof row, "%-15s %-9s %4d %4d %6d %6d  %s\n", object.name,
                    kindName(base.GetObjectType()), base.GetOrigin().x, base.GetOrigin().y,
                    base.GetSize().width, base.GetSize().height,
                    base.IsVisible() != FALSE ? "yes" : "no");
    }
    table += row;
  }
  return table;
}

TEST_F(AppletLoop, GoldenPageOfAConnectedUserWithSpeakersAndAJoin) {
  sim.addPlayer(2, "Alice", 1);
  sim.addPlayer(3, "Bob", 1);
  AppletParts& applet = start();
  passesUntilShown();
  sim.addPlayer(4, "Carol", 1);
  sim.setSpeaking(2, true);
  passes(1);

  // What the loop handed to the four lines; the frame must show these.
  EXPECT_EQ(loop().lineText(0), u"Murmurel Test Server");
  EXPECT_EQ(loop().lineText(1), u"Lobby (4)");
  EXPECT_EQ(loop().lineText(2), u"Alice");
  EXPECT_EQ(loop().lineText(3), u"+Carol");

  const std::vector<sim::lcdFrameInfo> frames = manager().frames();
  ASSERT_FALSE(frames.empty());
  LcdScreenBitmap sent;
  ASSERT_EQ(frames.back().pixels.size(), sizeof sent.pixels);
  for (size_t i = 0; i < frames.back().pixels.size(); ++i) sent.pixels[i] = frames.back().pixels[i];
  expectGoldenFrame(sent, "applet_page");

  const std::string actual = objectTable(applet.page);
  const std::string expected = readGoldenFile(kGoldenFolder / "applet_page_objects.txt", actual);
  if (expected != actual) writeGoldenFile(goldenActualFolder() / "applet_page_objects.txt", actual);
  EXPECT_EQ(expected, actual) << "golden/applet_page_objects.txt";
}

}  // namespace

}  // namespace Murmurel::test
