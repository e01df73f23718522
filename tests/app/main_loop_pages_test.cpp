// What one pass puts on the page: the connected and the not-connected view,
// the icons, the fallback when TeamSpeak's library is not bound, and the
// hide rule.
#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "app/support_address.h"
#include "platform/library.h"
#include "teamspeak/clients/ts2/remote.h"
#include "tests/support/applet_fixture.h"

namespace Murmurel::test {

namespace {

using Murmurel::kPriorityAlert;
using Murmurel::kPriorityHidden;
using Murmurel::kPriorityNormal;

TEST_F(AppletLoop, TheFirstPassOnlyOpensTheLcd) {
  start();
  passes(1);
  // The LCD was closed when the pass began: no poll, the start interval.
  EXPECT_EQ(sim.pollCount(), 0);
  EXPECT_EQ(loop().interval(), 100u);
  EXPECT_EQ(frameCount(), 1u);
  EXPECT_TRUE(parts->lcd->IsDeviceOpen());
  passes(1);
  EXPECT_EQ(sim.pollCount(), 1);
  EXPECT_EQ(loop().interval(), 50u);
}

TEST_F(AppletLoop, TeamSpeakNotRunningShowsTheVersionAndTheReason) {
  sim.setState(Murmurel::sim::control::notRunning);
  AppletParts& applet = start();
  passesUntilShown();
  EXPECT_EQ(loop().lineText(0), std::u16string(Murmurel::kVersionString) + u" - TS Not Running");
  for (size_t line = 1; line < 4; ++line) EXPECT_EQ(loop().lineText(line), u"") << line;
  EXPECT_EQ(objectText(0), std::u16string(Murmurel::kVersionString) + u" - TS Not Running");
  EXPECT_FALSE(visible(applet.page.teamSpeakIcon));
  EXPECT_FALSE(visible(applet.page.channelIcon));
  EXPECT_FALSE(visible(applet.page.speakerIcon));
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);
  EXPECT_EQ(loop().interval(), 1000u);
}

TEST_F(AppletLoop, ConnectedShowsServerChannelSpeakersAndIcons) {
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  AppletParts& applet = start();
  passesUntilShown();
  EXPECT_EQ(loop().lineText(0), u"Murmurel Test Server");
  EXPECT_EQ(loop().lineText(1), u"Lobby (2)");
  EXPECT_EQ(loop().lineText(2), u"Alice");
  EXPECT_EQ(objectText(1), u"Lobby (2)");
  EXPECT_TRUE(visible(applet.page.teamSpeakIcon));
  EXPECT_TRUE(visible(applet.page.channelIcon));
  EXPECT_TRUE(visible(applet.page.speakerIcon));
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);
  EXPECT_EQ(loop().interval(), 50u);

  // Alice stops: the speaker icon goes, her name lingers in parentheses.
  sim.setSpeaking(2, false);
  passes(1);
  EXPECT_FALSE(visible(applet.page.speakerIcon));
  EXPECT_EQ(loop().lineText(2), u"(Alice)");

  // The client closes: the other view, every icon hidden, line 4 empty.
  sim.setState(Murmurel::sim::control::notRunning);
  passes(1);
  EXPECT_EQ(loop().lineText(0), std::u16string(Murmurel::kVersionString) + u" - TS Not Running");
  EXPECT_FALSE(visible(applet.page.teamSpeakIcon));
  EXPECT_FALSE(visible(applet.page.channelIcon));
  EXPECT_EQ(loop().interval(), 1000u);
}

TEST_F(AppletLoop, AnUnboundLibraryShowsTheFallbackWithTheAlertInEveryPass) {
  const std::string folder = platform::ProgramDirectory();
  Murmurel::setRemoteLibraryPathForTesting(folder + "no-such-folder" + folder.back() +
                                           Murmurel::remoteLibraryName());
  AppletParts& applet = start();
  ASSERT_FALSE(applet.link->bound);
  passesUntilShown();
  const size_t first = frameCount() - 1;
  passes(9);
  EXPECT_EQ(loop().lineText(0),
            std::u16string(Murmurel::kVersionString) + u" - TSremote.dll error");
  EXPECT_EQ(loop().lineText(1), u"");
  EXPECT_EQ(loop().lineText(2), u"");
  EXPECT_EQ(loop().lineText(3), std::u16string(u"Please email ") + Murmurel::supportAddress);
  EXPECT_FALSE(visible(applet.page.teamSpeakIcon));
  EXPECT_FALSE(visible(applet.page.channelIcon));
  // The remembered line 4 is emptied in every such pass, so each one sees
  // a change and raises the page; the hide setting cannot hide it.
  EXPECT_EQ(prioritiesFrom(first), repeated(kPriorityAlert, 10));
  EXPECT_EQ(loop().interval(), 1000u);
}

TEST(HideRule, OnlyTeamSpeakNotRunningHidesThePage) {
  using Murmurel::connectionState;
  struct {
    connectionState state;
    bool hidden;
  } const cases[] = {
      {connectionState::notRunning, true},       {connectionState::disconnected, false},
      {connectionState::libraryNotBound, false}, {connectionState::libraryError, false},
      {connectionState::connecting, false},      {connectionState::waitingApproval, false},
      {connectionState::notAllowed, false},      {connectionState::keyMissing, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Murmurel::hideWhenNotConnected(c.state), c.hidden)
        << static_cast<int>(c.state);
  }
}

TEST_F(AppletLoop, HideWhenTSClosedHidesOnlyWhileTeamSpeakIsNotRunning) {
  sim.setState(Murmurel::sim::control::notRunning);
  AppletParts& applet = start();
  applet.link->settings.hideWhenTSClosed = true;
  passesUntilShown();
  EXPECT_EQ(manager().frames().back().priority, kPriorityHidden);

  // Running but not on a server: the page stays, with its reason.
  sim.setState(Murmurel::sim::control::notConnected);
  passes(1);
  EXPECT_EQ(loop().lineText(0), std::u16string(Murmurel::kVersionString) + u" - Disconnected");
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);

  sim.setState(Murmurel::sim::control::notRunning);
  passes(1);
  EXPECT_EQ(manager().frames().back().priority, kPriorityHidden);
  // Connected again: shown, whatever the setting.
  sim.setState(Murmurel::sim::control::connected);
  passes(1);
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);

  // The setting clear: not running is shown too.
  applet.link->settings.hideWhenTSClosed = false;
  sim.setState(Murmurel::sim::control::notRunning);
  passes(1);
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);
}

TEST_F(AppletLoop, TheConfigureCallbackIsRegisteredOnlyWhileTheSettingSaysSo) {
  for (bool registerCallback : {true, false}) {
    manager().reset();
    AppletParts& applet = start();
    applet.link->settings.registerCallback = registerCallback;
    passes(2);
    std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager().connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].friendlyName, u"Murmurel by Olvane");
    if (registerCallback) {
      EXPECT_NE(connections[0].words[3], 0u);
      // The context is the tsLink, whose settings the questions change.
      EXPECT_EQ(connections[0].words[4], reinterpret_cast<uintptr_t>(applet.link.get()));
    } else {
      EXPECT_EQ(connections[0].words[3], 0u);
    }
    parts.reset();
  }
}

}  // namespace

}  // namespace Murmurel::test
