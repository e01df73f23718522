// One world, one page: the same scenario played through TeamSpeak 2's
// stand-in library, through the ClientQuery simulator and through the
// Remote Apps simulator gives the same page in every pass: each frame's
// pixels and priority, and the four lines. The simulators advance in
// lockstep with the passes: before each pass one poll of the world, then
// the applet's client thread settles (ClientQuery: all events read, no
// command outstanding; Remote Apps: the pong to a ping sent after the
// poll's events is back), so nothing sleeps and every pass is compared,
// not only the settled states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "sim/clientquery/clientquery_server.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/ts5_client.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/clientquery_settle.h"

namespace Murmurel::test {

namespace {

// What the protocols cannot say alike. The comparison itself is exact;
// each row says how a scenario is kept clear of the difference.
struct namedDifference {
  const char* where;
  const char* why;
};
// The channel list's states (speaking, mic and speaker muted, away) are
// told by all three and compared exactly: TeamSpeak 2's channel records
// carry the flags and its speaker ids the talk, ClientQuery's lists and
// updates and Remote Apps' client properties carry all four. Speaking in
// the list goes by id in all three, so a speaker named like the user
// (line 3's difference below) stands alike in it.
const namedDifference kDifferences[] = {
    {"names in lines 2 and 4 (ShowUserPerms)",
     "ClientQuery and Remote Apps have no privilege bits, so their names carry no suffix: every "
     "run has the setting off"},
    {"line 3 (speakers)",
     "ids that no player has (ghost speakers) fail TeamSpeak 2's player query and turn the pass "
     "not connected; ClientQuery and Remote Apps cannot speak of them: the scenarios have none"},
    {"line 3 (speakers)",
     "TeamSpeak 2 leaves out every speaker with the user's nickname, ClientQuery and Remote Apps "
     "only the user's own client id: the scenarios give no one the user's name"},
    {"names longer than 29 bytes (lines and the channel list)",
     "TeamSpeak 2's records cut a name to its 30-byte field, Remote Apps sends it whole: the "
     "scenarios' names are shorter"},
    {"every line with several server tabs",
     "TeamSpeak 2's library shows one server, the first tab: the scenarios of several tabs compare "
     "ClientQuery with Remote Apps"},
    {"every line when the tab in front drops while another is connected",
     "ClientQuery is told the tab the user looks at and shows it not connected; Remote Apps is "
     "not told and shows another connected tab: tabs.txt drops only tabs that are not in front"},
    {"every line around a dropped query connection (drop)",
     "TeamSpeak 2's library has no connection to drop: drop.txt compares ClientQuery with Remote "
     "Apps"},
    {"line 4 right after a tab got established",
     "ClientQuery tells who was there apart from who joins; Remote Apps announces who was there as "
     "joins, so a join before anyone on the tab talks, moves or leaves counts as there: tabs.txt "
     "lets someone talk before the next join"},
    {"every line after a failing call",
     "TeamSpeak 2's single failing calls, odd counts and duplicate ids have no ClientQuery form: "
     "the scenarios plan none (the stand-in's random mode is not played here); neither has "
     "Remote Apps"},
    {"line 4 and the alert after a reconnect",
     "TeamSpeak 2's aging lists survive a drop, so its line 4 brings the events from before it "
     "back; ClientQuery and Remote Apps start each session with an empty line 4: TeamSpeak 2's "
     "two event lists are emptied before every pass that follows a pass not connected, and only "
     "then"},
};

const char kBusyEvening[] = R"(server "One World"
channel 1 Lobby
channel 2 Raid
channel 3 "AFK Corner"
user 1 Me channel 2
join 2 Alice channel 2
join 3 Bob channel 2
join 4 Carol channel 1
at 3 speak 2 on
+1 speak 3 on
+0 join 5 Dave channel 2
+0 join 6 Eve channel 2
+1 flags 3 0x10
+1 flags 5 0x20
+0 flags 6 0x08
+2 rename 2 Alicia
+1 flags 3 0x30
+1 flags user 0x10
+2 flags user 0x30
+1 flags user 0x01
+1 flags user 0
+2 move user channel 1
+3 speak 4 on
+2 move user channel 2
+1 leave 5
+0 leave 6
+0 speak 3 off
+4 flags user 0x40
+2 flags user 0x08
+1 server "One World Renamed"
+1 flags user 0
+3 state disconnected
+4 state connected
+3 speak 2 off
+5 leave 3
)";

const std::array<const char*, 5> kFlagsSeen = {" self", " speaking", " mic-muted",
                                                " speaker-muted", " away"};

struct passView {
  std::vector<std::string> lines;
  // The channel as the mirror's feed gets it: by name, then id, each
  // member with its states; empty while not connected.
  std::vector<std::string> channel;
  uint32_t priority = 0;
  // The frames the manager got in this pass: priority and pixels.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames;
};

class OneWorld : public AppletLoop {
 protected:
  std::vector<passView> run(AppletParts& applet, int passes,
                            const std::function<void()>& beforePass) {
    applet.link->settings.trackServerUsers = true;
    applet.link->settings.showUserPerms = false;
    applet.link->channelMembersWanted = true;
    std::vector<passView> views;
    std::size_t seen = frameCount();
    for (int pass = 0; pass < passes; ++pass) {
      beforePass();
      applet.loop->runPass();
      passView view;
      for (std::size_t line = 0; line < 4; ++line) {
        view.lines.push_back(platform::Utf16ToUtf8(applet.loop->lineText(line)));
      }
      view.priority = applet.loop->lastPriority();
      const Murmurel::voiceSnapshot& snapshot = applet.link->snapshot;
      if (snapshot.connected) {
        EXPECT_TRUE(snapshot.membersRead) << "pass " << pass;
        for (std::size_t rank = 0; rank < snapshot.members.size(); ++rank) {
          const Murmurel::channelMember& m = snapshot.members[snapshot.members.byName(rank)];
          view.channel.push_back(platform::Utf16ToUtf8(m.name) + "#" + std::to_string(m.id) +
                                 (m.self ? " self" : "") + (m.speaking ? " speaking" : "") +
                                 (m.micMuted ? " mic-muted" : "") +
                                 (m.speakerMuted ? " speaker-muted" : "") +
                                 (m.away ? " away" : ""));
        }
      }
      std::vector<Murmurel::sim::lcdFrameInfo> frames = manager().frames();
      for (std::size_t i = seen; i < frames.size(); ++i) {
        view.frames.emplace_back(frames[i].priority, frames[i].pixels);
      }
      seen = frames.size();
      views.push_back(std::move(view));
    }
    return views;
  }

  // emptyAfterDrop: as kDifferences says, for comparing with the others.
  std::vector<passView> throughTs2(const std::string& scenario, int passes,
                                   bool emptyAfterDrop = true) {
    EXPECT_EQ(sim.loadScenarioText(scenario), "");
    clock.now = 100000;
    AppletParts applet(Murmurel::startTsLink(Murmurel::voiceClientChoice::ts2));
    // See kDifferences: a session after a drop starts with an empty line 4.
    return run(applet, passes, [&] {
      if (emptyAfterDrop && !applet.info.connected) {
        applet.channelEvents.keepFirst(0);
        applet.serverEvents.keepFirst(0);
      }
    });
  }

  std::vector<passView> throughClientQuery(const std::string& scenario, int passes) {
    Murmurel::sim::clientQueryServer server;
    std::string error;
    EXPECT_TRUE(server.start(0, &error)) << error;
    EXPECT_TRUE(server.loadScenario(scenario, error)) << error;
    clock.now = 100000;
    manager().reset();
    Murmurel::ts3Client::options options;
    options.port = server.port();
    options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
    options.firstPauseMs = 0;
    auto client = std::make_unique<Murmurel::ts3Client>(std::move(options));
    Murmurel::ts3Client* ts3 = client.get();
    AppletParts applet(Murmurel::startTsLink(std::move(client)));
    // The stand-in library moves its world at each poll, and a pass polls
    // only while the LCD is open: the simulator moves the same way.
    std::vector<passView> views = run(applet, passes, [&] {
      if (applet.lcd->IsDeviceOpen()) server.advancePoll();
      settle(server, *ts3);
    });
    applet.link.reset();
    server.stop();
    return views;
  }

  // A user who allowed Murmurel once: approved before the first pass.
  std::vector<passView> throughRemoteApps(const std::string& scenario, int passes,
                                         Murmurel::sim::remoteAppsConfig config = {}) {
    Murmurel::sim::simWorldRunner world;
    std::string error;
    EXPECT_TRUE(world.loadScenario(scenario, error)) << error;
    Murmurel::sim::remoteAppsServer server(world, std::move(config));
    EXPECT_TRUE(server.listen(0, error)) << error;
    clock.now = 100000;
    manager().reset();
    memoryKeys keys;
    Murmurel::remoteAppsOptions options;
    options.port = server.port();
    options.waitMs = 5;
    // Its pauses in real time: a reconnect must come while the test's
    // clock stands between two passes.
    options.clock = [] {
      return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
    auto client = std::make_unique<Murmurel::ts5Client>(options, &keys);
    Murmurel::ts5Client* ts5 = client.get();
    AppletParts applet(Murmurel::startTsLink(std::move(client)));
    auto approved = [&] {
      for (std::size_t i = 0; i < server.connectionCount(); ++i) {
        if (server.face(i)->approved()) return true;
      }
      return false;
    };
    EXPECT_TRUE(server.pumpUntil(approved, 5000, 0));
    EXPECT_TRUE(server.settle(5000, 0));
    std::vector<passView> views = run(applet, passes, [&] {
      if (applet.lcd->IsDeviceOpen()) server.advancePoll();
      // A client that closes drops the connection; once it runs again the
      // applet connects anew (its key known, so at once).
      if (world.world.state == Murmurel::sim::clientState::notRunning) {
        ASSERT_TRUE(server.pumpUntil([&] { return !ts5->answering(); }, 5000, 0));
      } else {
        ASSERT_TRUE(server.pumpUntil(approved, 10000, 0)) << "no new connection";
      }
      ASSERT_TRUE(server.settle(5000, 0)) << "the Remote Apps client did not settle";
    });
    applet.link.reset();
    return views;
  }

  class memoryKeys : public Murmurel::remoteAppsKeyStore {
   public:
    std::string load() override { return key; }
    bool store(const std::string& value) override {
      key = value;
      return true;
    }
    std::string key;
  };

  static void settle(Murmurel::sim::clientQueryServer& server, Murmurel::ts3Client& client) {
    const char* unsettled = settleClientQuery(server, client);
    ASSERT_EQ(unsettled, nullptr) << unsettled;
  }

  // everyState: the scenario gives members every state of the channel
  // list at some pass (so a state no face tells cannot pass unnoticed).
  void compare(const std::string& scenario, int passes, bool everyState = false) {
    const std::vector<passView> ts2 = throughTs2(scenario, passes);
    compareFaces(ts2, throughClientQuery(scenario, passes), passes, "ClientQuery", everyState);
    compareFaces(ts2, throughRemoteApps(scenario, passes), passes, "Remote Apps", everyState);
  }

  void compareFaces(const std::vector<passView>& ts2, const std::vector<passView>& ts3, int passes,
                    const char* face, bool everyState = false) {
    SCOPED_TRACE(face);
    ASSERT_EQ(ts2.size(), ts3.size());
    int connectedPasses = 0;
    std::array<bool, 5> flagsSeen{};
    const std::string notConnected = platform::Utf16ToUtf8(Murmurel::kVersionString) + " - ";
    for (std::size_t pass = 0; pass < ts2.size(); ++pass) {
      ASSERT_EQ(ts2[pass].lines, ts3[pass].lines) << "pass " << pass;
      ASSERT_EQ(ts2[pass].channel, ts3[pass].channel) << "pass " << pass;
      for (const std::string& member : ts2[pass].channel) {
        for (std::size_t flag = 0; flag < kFlagsSeen.size(); ++flag) {
          if (member.find(kFlagsSeen[flag]) != std::string::npos) flagsSeen[flag] = true;
        }
      }
      ASSERT_EQ(ts2[pass].priority, ts3[pass].priority) << "pass " << pass;
      ASSERT_EQ(ts2[pass].frames.size(), ts3[pass].frames.size()) << "pass " << pass;
      for (std::size_t frame = 0; frame < ts2[pass].frames.size(); ++frame) {
        ASSERT_EQ(ts2[pass].frames[frame], ts3[pass].frames[frame])
            << "pass " << pass << " frame " << frame;
      }
      if (ts2[pass].lines[0].rfind(notConnected, 0) != 0) ++connectedPasses;
    }
    // The page did show a server, not only the not-connected view, and
    // the channel list met every state.
    EXPECT_GT(connectedPasses, passes / 2);
    for (std::size_t flag = 0; flag < kFlagsSeen.size(); ++flag) {
      EXPECT_TRUE(flagsSeen[flag] || !everyState) << "no member was ever" << kFlagsSeen[flag];
    }
    EXPECT_TRUE(flagsSeen[0]) << "the user was never in the channel list";
  }
};

// A scenario beside the test program (sim/teamspeak/scenarios/), or empty.
std::string scenarioFile(const char* name) {
  std::string text;
  std::FILE* file = std::fopen((platform::ProgramDirectory() + "scenarios/" + name).c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// TeamSpeak 2 shows one server: the scenarios of several tabs (tabs.txt)
// compare
// ClientQuery and Remote Apps with each other, and the page must have shown
// every tab's server.
TEST_F(OneWorld, SeveralTabsGiveTheSamePageThroughClientQueryAndRemoteApps) {
  const int passes = 100;
  const std::string tabs = scenarioFile("tabs.txt");
  ASSERT_FALSE(tabs.empty());
  const std::vector<passView> cq = throughClientQuery(tabs, passes);
  compareFaces(cq, throughRemoteApps(tabs, passes), passes, "Remote Apps against ClientQuery");
  for (const char* server : {"First Server", "Second Server", "Third Server"}) {
    EXPECT_TRUE(std::any_of(cq.begin(), cq.end(),
                            [&](const passView& v) { return v.lines[0].rfind(server, 0) == 0; }))
        << server << " was never on the page";
  }
}

// The same with the shapes recorded from real clients: ClientQuery enter
// events holding entries of several channels, Remote Apps channel ids as
// strings and a connecting tab's name only in its connect info.
TEST_F(OneWorld, SeveralTabsInTheRecordedShapesGiveTheSamePage) {
  const int passes = 100;
  Murmurel::sim::remoteAppsConfig recorded;
  recorded.style = Murmurel::sim::valueStyle::recorded;
  recorded.namesInInfoOnly = true;
  const std::string scenario = std::string("cq enter mixed\n") + scenarioFile("tabs.txt");
  const std::vector<passView> cq = throughClientQuery(scenario, passes);
  compareFaces(cq, throughRemoteApps(scenario, passes, recorded), passes, "Remote Apps against ClientQuery");
}

TEST_F(OneWorld, ReconnectsGiveTheSamePageInEveryPass) {
  const std::string reconnect = scenarioFile("reconnect.txt");
  ASSERT_FALSE(reconnect.empty());
  compare(reconnect, 60);
}

// TeamSpeak 2's library has no connection to drop: drop.txt compares
// ClientQuery with Remote Apps.
TEST_F(OneWorld, DroppedConnectionsGiveTheSamePageThroughClientQueryAndRemoteApps) {
  const std::string drop = scenarioFile("drop.txt");
  ASSERT_FALSE(drop.empty());
  const int passes = 40;
  compareFaces(throughClientQuery(drop, passes), throughRemoteApps(drop, passes), passes,
               "Remote Apps against ClientQuery");
}

TEST_F(OneWorld, TheBusyEveningGivesTheSamePageInEveryPass) {
  ASSERT_GT(sizeof kDifferences / sizeof kDifferences[0], 0u);
  compare(kBusyEvening, 80, true);
}

// A drop and a reconnect, seen on each face: before the drop a join is on
// line 4 and raises the alert; right after the reconnect ClientQuery and
// Remote Apps show an empty line 4 at normal priority (the clients there
// are the roster's start, nobody left because the connection dropped),
// while TeamSpeak 2 brings its events from before the drop back; a join
// after the reconnect is reported and alerts on every face.
TEST_F(OneWorld, AReconnectIsANewSessionNotACrowd) {
  const char scenario[] = R"(server "One World"
channel 1 Lobby
user 1 Me channel 1
join 2 Alice channel 1
join 3 Bob channel 1
at 3 join 4 Carol channel 1
at 20 state disconnected
at 24 state connected
at 60 speak 2 on
at 70 join 5 Dave channel 1
)";
  constexpr int kPasses = 80;
  const std::vector<passView> ts2 = throughTs2(scenario, kPasses, false);
  const std::vector<passView> cq = throughClientQuery(scenario, kPasses);
  const std::vector<passView> ra = throughRemoteApps(scenario, kPasses);
  const std::string notConnected = platform::Utf16ToUtf8(Murmurel::kVersionString) + " - ";
  struct {
    const char* face;
    const std::vector<passView>& views;
    bool oldEventsBack;
  } const faces[] = {{"TeamSpeak 2", ts2, true}, {"ClientQuery", cq, false}, {"Remote Apps", ra, false}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.face);
    ASSERT_EQ(f.views.size(), static_cast<std::size_t>(kPasses));
    // The pass where the world's Carol joins, the first after the drop,
    // and the one where Dave joins.
    std::size_t carol = 0, back = 0, dave = 0;
    bool dropped = false;
    for (std::size_t pass = 0; pass < f.views.size(); ++pass) {
      const std::vector<std::string>& lines = f.views[pass].lines;
      const bool connected = lines[0].rfind(notConnected, 0) != 0;
      if (carol == 0 && lines[3].find("+Carol") != std::string::npos) carol = pass;
      if (carol != 0 && !connected) dropped = true;
      if (dropped && connected && back == 0) back = pass;
      if (back != 0 && dave == 0 && lines[3].find("+Dave") != std::string::npos) dave = pass;
    }
    ASSERT_NE(carol, 0u);
    ASSERT_NE(back, 0u);
    ASSERT_NE(dave, 0u);
    EXPECT_EQ(f.views[carol].priority, Murmurel::kPriorityAlert);
    EXPECT_EQ(f.views[carol + 5].lines[3], f.views[carol].lines[3]) << "line 4 before the drop";
    if (f.oldEventsBack) {
      // From the pass after the first one connected again.
      EXPECT_EQ(f.views[back + 1].lines[3], f.views[carol].lines[3]);
      EXPECT_EQ(f.views[back + 1].priority, Murmurel::kPriorityAlert);
    } else {
      for (std::size_t pass = back; pass < dave; ++pass) {
        EXPECT_EQ(f.views[pass].lines[3], "") << "pass " << pass;
        EXPECT_EQ(f.views[pass].priority, Murmurel::kPriorityNormal) << "pass " << pass;
      }
      EXPECT_EQ(f.views[dave].lines[3], "+Dave, <+Dave>");
    }
    EXPECT_EQ(f.views[dave].priority, Murmurel::kPriorityAlert);
  }
}

// Server tabs through Remote Apps, pass by pass: a switch of the tab in
// front, a tab that connects later, the tab in front closed. The page
// follows each in the pass the simulator tells it, starts that tab's
// roster anew (the people there are no joins, line 4 holds nothing of the
// tab left, no alert), and reports what happens on it afterwards; what
// happens on a tab behind never reaches the page.
TEST_F(OneWorld, RemoteAppsFollowsTheTabInFrontWithinOnePass) {
  const char scenario[] = R"(server "First Server"
channel 1 Lobby
user 1 Me channel 1
join 2 Alice channel 1
tab open 2 "Second Server"
on 2 join 7 Greta channel 1
on 2 join 8 Hal channel 1
at 5 join 3 Bob channel 1
at 10 tab view 2
at 15 join 4 Carol channel 1
at 20 on 2 join 9 Ivy channel 1
at 25 tab open 3 "Third Server"
+0 on 3 join 11 Kim channel 1
at 28 tab state 2 disconnected
at 30 tab close 3
at 35 join 5 Dave channel 1
)";
  // As the simulator writes by default, and in the shapes recorded from
  // real clients, where a tab that connects names its server only in the
  // info of its connect.
  Murmurel::sim::remoteAppsConfig recorded;
  recorded.style = Murmurel::sim::valueStyle::recorded;
  recorded.namesInInfoOnly = true;
  constexpr int kPasses = 40;
  for (const Murmurel::sim::remoteAppsConfig& config :
       {Murmurel::sim::remoteAppsConfig{}, recorded}) {
    SCOPED_TRACE(config.namesInInfoOnly ? "recorded shapes" : "the simulator's own shapes");
    const std::vector<passView> ra = throughRemoteApps(scenario, kPasses, config);
    ASSERT_EQ(ra.size(), static_cast<std::size_t>(kPasses));
    const uint32_t normal = Murmurel::kPriorityNormal, alert = Murmurel::kPriorityAlert;
    struct {
      std::size_t pass;
      const char* what;
      const char* line1;
      const char* line4;
      uint32_t priority;
    } const cases[] = {
        {4, "the first tab", "First Server (2)", "", normal},
        {5, "a join on it", "First Server (3)", "+Bob, <+Bob>", alert},
        {9, "the pass before the switch", "First Server (3)", "+Bob, <+Bob>", alert},
        {10, "a switch to the second tab", "Second Server (3)", "", normal},
        {15, "a join on the tab behind", "Second Server (3)", "", normal},
        {20, "a join on the tab in front", "Second Server (4)", "+Ivy, <+Ivy>", alert},
        {24, "the pass before a tab connects", "Second Server (4)", "+Ivy, <+Ivy>", alert},
        {25, "a tab connected later, someone there", "Third Server (2)", "", normal},
        {28, "the second tab drops behind it", "Third Server (2)", "", normal},
        {29, "the pass before it closes", "Third Server (2)", "", normal},
        {30, "the tab in front closed: the one established", "First Server (4)", "", normal},
        {35, "a join after it", "First Server (5)", "+Dave, <+Dave>", alert},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", pass " + std::to_string(c.pass));
      EXPECT_EQ(ra[c.pass].lines[0], c.line1);
      EXPECT_EQ(ra[c.pass].lines[3], c.line4);
      EXPECT_EQ(ra[c.pass].priority, c.priority);
    }
  }
}

TEST_F(OneWorld, TheDemoScenarioGivesTheSamePageInEveryPass) {
  std::string scenario;
  {
    std::FILE* file =
        std::fopen((platform::ProgramDirectory() + "scenarios/demo.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) scenario.append(buffer, got);
    std::fclose(file);
  }
  compare(scenario, 1400, false);
}

}  // namespace

}  // namespace Murmurel::test
