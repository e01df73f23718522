// The tooltip's text for the states a user meets: what it says first is
// what matters most (TeamSpeak's state, or that the page shows nowhere).
#include <gtest/gtest.h>

#include <string>

#include "app/tray_controller.h"
#include "platform/text.h"
#include "platform/tray_icon.h"

namespace Murmurel::test {

namespace {

TEST(TrayTooltip, SaysTheStateTheClientAndWhereThePageShows) {
  struct tooltipCase {
    trayFacts facts;
    std::u16string expected;
  };
  const tooltipCase cases[] = {
      {{true, u"Clan Server", u"Raid (5)", u"", true, 0, "ts2"},
       u"Murmurel: Clan Server, Raid (5)\nTeamSpeak 2, LCD found, mirror off"},
      {{false, u"", u"", u"TS Not Running", true, 43160, "ts2"},
       u"Murmurel: TS Not Running\nTeamSpeak 2, LCD found, mirror on port 43160"},
      {{true, u"Speaking", u"", u"", false, 5000, "ts2"},
       u"Murmurel: Speaking\nTeamSpeak 2, no LCD found, mirror on port 5000"},
      // Nowhere to show the page: that first; TeamSpeak is not read then.
      {{false, u"", u"", u"", false, 0, "ts2"}, u"Murmurel: no LCD found, mirror off\nTeamSpeak 2"},
      {{false, u"", u"", u"Disconnected", false, 0, "ts2"},
       u"Murmurel: no LCD found, mirror off\nTeamSpeak 2: Disconnected"},
  };
  for (const tooltipCase& c : cases) {
    EXPECT_EQ(trayTooltip(c.facts, clientInUse(c.facts.client)), c.expected)
        << platform::Utf16ToUtf8(c.expected);
  }
  EXPECT_EQ(clientInUse("ts3"), u"TeamSpeak 3");
  EXPECT_EQ(clientInUse("ts5"), u"TeamSpeak 5/6");
  EXPECT_EQ(clientInUse("none"), u"no TeamSpeak answers");
}

TEST(TrayTooltip, IsCutToWhatTheShellShows) {
  const std::u16string server(300, u'S');
  trayFacts facts{true, server, u"Raid (5)", u"", true, 0, "ts2"};
  const std::u16string text = trayTooltip(facts, u"TeamSpeak 2");
  EXPECT_EQ(text.size(), platform::kTrayTooltipLimit);
  EXPECT_EQ(text.rfind(u"Murmurel: SSS", 0), 0u);
}

}  // namespace

}  // namespace Murmurel::test
