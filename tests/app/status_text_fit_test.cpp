// Every text of the status table against the page's own lines, as this
// build measures them (the Linux raster with its pinned face; GDI under
// Wine, which draws "Microsoft Sans Serif" with Liberation Sans): line 1
// after the version string and " - ", or the short form there and the
// whole text on line 4; the Remote Apps bind hints on line 4. TeamSpeak
// 2's texts keep their place whatever they measure; their widths are
// printed. And the page as a pass shows a short state: the short form on
// line 1, the sentence on line 4, no alert.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>
#include <memory>
#include <vector>
#include <string>

#include "app/page_layout.h"
#include "app/ts_link_start.h"
#include "lcdui/CEzLcd.h"
#include "lcdui/CLCDCollection.h"
#include "lcdui/CLCDText.h"
#include "platform/text.h"
#include "settings/version.h"
#include "teamspeak/clients/ts5/remote_apps_session.h"
#include "teamspeak/connection_state.h"
#include "sim/clientquery/clientquery_server.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/ts_link.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/applet_parts.h"
#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

class Collection : public CLCDCollection {};

// The page's lines as the applet lays them out.
class PageLines {
 public:
  PageLines() : page(layOutPage(lcd, icons, programFolder())) {}
  // The width `text` takes on `line` (0 to 3), and the width it has.
  int textWidth(size_t line, const std::u16string& text) {
    auto* object = dynamic_cast<CLCDText*>(page.lines[line]);
    object->SetText(text.c_str());
    Canvas canvas;
    Collection drawn;
    drawn.AddObject(object);
    canvas.begin();
    drawn.OnDraw(canvas.gfx);
    canvas.end();
    return object->GetHExtent().width;
  }
  int room(size_t line) { return page.lines[line]->GetWidth(); }

  CEzLcd lcd{u"Murmurel", kLcdWidth, kLcdHeight};
  pageIcons icons;
  pageLayout page;
};

bool teamSpeak2Text(connectionState state) {
  return state == connectionState::notRunning || state == connectionState::disconnected ||
         state == connectionState::libraryNotBound;
}

TEST(StatusTexts, EachFitsItsLine) {
  PageLines lines;
  const std::u16string title = std::u16string(kVersionString) + u" - ";
  ASSERT_EQ(lines.room(0), 150);
  ASSERT_EQ(lines.room(3), 160);
  for (const connectionStateRow& row : kConnectionStateRows) {
    // Connected shows the server on line 1; a library error its own text.
    if (row.state == connectionState::connected || row.state == connectionState::libraryError) {
      continue;
    }
    const std::string name = platform::Utf16ToUtf8(std::u16string(row.text));
    SCOPED_TRACE(name);
    const int whole = lines.textWidth(0, title + std::u16string(row.text));
    if (teamSpeak2Text(row.state)) {
      EXPECT_TRUE(row.lineOne.empty());
      std::cout << "line 1 \"" << platform::Utf16ToUtf8(title) << name << "\": " << whole << " of "
                << lines.room(0) << " px\n";
      continue;
    }
    if (row.lineOne.empty()) {
      EXPECT_LE(whole, lines.room(0));
      continue;
    }
    EXPECT_GT(whole, lines.room(0)) << "fits whole: no short form needed";
    EXPECT_LE(lines.textWidth(0, title + std::u16string(row.lineOne)), lines.room(0))
        << platform::Utf16ToUtf8(std::u16string(row.lineOne));
    EXPECT_LE(lines.textWidth(3, std::u16string(row.text)), lines.room(3));
  }
  for (remoteButton button : {remoteButton::mic, remoteButton::speaker}) {
    const std::u16string hint = platform::Utf8ToUtf16(bindHintFor(button));
    EXPECT_LE(lines.textWidth(3, hint), lines.room(3)) << platform::Utf16ToUtf8(hint);
  }
}

// ClientQuery's simulator wanting a key the applet does not have, or
// refusing the one it has: the short form on line 1, the sentence on line
// 4, and no alert for it, pass after pass.
TEST_F(AppletLoop, AShortStateShowsItsSentenceOnLineFourWithoutAnAlert) {
  struct Case {
    const char* key;
    connectionState state;
  };
  for (const Case& c : {Case{"", connectionState::keyMissing},
                        Case{"WRONG-KEY0-0000-0000", connectionState::keyRefused}}) {
    const std::u16string sentence(connectionStateText(c.state));
    SCOPED_TRACE(platform::Utf16ToUtf8(sentence));
    sim::clientQueryServer server;
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    ts3Client::options options;
    options.port = server.port();
    const std::string key = c.key;
    options.key = [key] { return key; };
    options.firstPauseMs = 0;
    auto client = std::make_unique<ts3Client>(std::move(options));
    AppletParts applet(startTsLink(std::move(client)));
    // Passes until the client's thread has met the simulator's answer.
    for (int pass = 0; pass < 500 && applet.info.connection != c.state; ++pass) {
      applet.loop->runPass();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(applet.info.connection, c.state);
    const size_t first = frameCount();
    for (int pass = 0; pass < 4; ++pass) applet.loop->runPass();
    EXPECT_EQ(applet.info.connection, c.state);
    EXPECT_EQ(applet.loop->lineText(0), std::u16string(kVersionString) + u" - " +
                                            std::u16string(connectionStateLineOne(c.state)));
    EXPECT_EQ(applet.loop->lineText(3), sentence);
    // The whole sentence is what the record (tooltip, notification, log)
    // carries.
    EXPECT_EQ(applet.info.connectionText, sentence);
    EXPECT_EQ(prioritiesFrom(first), repeated(kPriorityNormal, 4));
    applet.link.reset();
    server.stop();
  }
}

}  // namespace

}  // namespace Murmurel::test
