// One world, one page: the same scenarios played through TeamSpeak 2's
// stand-in library and through the Remote Apps simulator give the same
// page texts pass by pass. The Remote Apps face advances its world in
// lockstep with the passes: before each pass it plays that poll's steps
// and settles (a ping whose pong says the client has everything), so the
// comparison never sleeps and covers every pass. What the two protocols
// cannot say alike is in kDifferences, and nothing else may differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ts_link_start.h"
#include "platform/library.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts5/ts5_client.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

using namespace Murmurel::sim;

// Where Remote Apps and TeamSpeak 2 cannot agree, and why. A scenario
// that meets one of these keeps away from it; the comparison is exact.
struct difference {
  const char* line;
  const char* reason;
};
const difference kDifferences[] = {
    {"channel and server rosters with ShowUserPerms on",
     "Remote Apps tells no privileges, so its names carry no permission suffix"},
    {"names longer than 29 bytes",
     "TeamSpeak 2's records cut a name to its 30-byte field; Remote Apps sends it whole"},
    {"line 3 with a speaker named like the user",
     "TeamSpeak 2 leaves out every speaker with the user's nickname, Remote Apps only the user's "
     "id"},
    {"a player who leaves between the speakers and their records (leave late)",
     "TeamSpeak 2 fails that pass's record query; Remote Apps sends one event"},
    {"injected library faults (fail, count, unterminated)",
     "they are faults of TeamSpeak 2's library calls, which Remote Apps has not"},
    {"line 4 after a reconnect",
     "TeamSpeak 2's aging lists survive a drop, so its line 4 brings the events from before it "
     "back; Remote Apps starts each session with an empty line 4: TeamSpeak 2's two event lists "
     "are emptied before every pass that follows a pass not connected, and only then"},
};

struct pageTexts {
  bool connected;
  std::string connection, status, channel, speakers, events;
  bool operator==(const pageTexts& o) const {
    return connected == o.connected && connection == o.connection && status == o.status &&
           channel == o.channel && speakers == o.speakers && events == o.events;
  }
};

std::ostream& operator<<(std::ostream& out, const pageTexts& p) {
  return out << (p.connected ? "connected" : "not connected") << " [" << p.connection << "] ["
             << p.status << "] [" << p.channel << "] [" << p.speakers << "] [" << p.events << "]";
}

class ClassicMemoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  bool store(const std::string& value) override {
    key = value;
    return true;
  }
  std::string key;
};

struct face {
  agingUserList speakers, channelEvents, serverEvents;
  tsDisplayInfo info;
  std::unique_ptr<tsLink> link;
  void prepare() {
    info.speakers = &speakers;
    info.channelEvents = &channelEvents;
    info.serverEvents = &serverEvents;
    link->settings.trackServerUsers = true;
  }
  pageTexts pass() {
    poll(*link, info);
    return {info.connected,
            platform::Utf16ToUtf8(info.connectionText),
            platform::Utf16ToUtf8(info.statusLine),
            platform::Utf16ToUtf8(info.channelLine),
            platform::Utf16ToUtf8(info.speakersLine),
            platform::Utf16ToUtf8(info.eventsLine)};
  }
};

class OneWorldFaces : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::printf("TeamSpeak 2 and Remote Apps differ only in:\n");
    for (const difference& d : kDifferences) std::printf("  %s: %s\n", d.line, d.reason);
  }
  void SetUp() override {
    ASSERT_TRUE(ts2.loaded());
    ts2.reset();
  }
  void TearDown() override { ts2.reset(); }

  // Plays `passes` passes of the scenario through both faces; the first
  // difference fails the test with both pages.
  void compare(const std::string& scenarioText, int passes, remoteAppsConfig config = {}) {
    ASSERT_EQ(ts2.loadScenarioText(scenarioText), "");
    simWorldRunner world;
    std::string error;
    ASSERT_TRUE(world.loadScenario(scenarioText, error)) << error;
    remoteAppsServer server(world, std::move(config));
    ASSERT_TRUE(server.listen(0, error)) << error;
    ClassicMemoryKeys keys;
    remoteAppsOptions options;
    options.port = server.port();
    options.waitMs = 5;

    face classic, remote;
    classic.link = startTsLink();
    ASSERT_TRUE(classic.link->bound);
    classic.prepare();
    remote.link = startTsLink(std::make_unique<ts5Client>(options, &keys));
    remote.prepare();
    // Approved before the first pass, as a user who allowed Murmurel once.
    ASSERT_TRUE(server.pumpUntil(
        [&] { return server.connectionCount() == 1 && server.face(0)->approved(); }, 5000, 0));
    ASSERT_TRUE(server.settle(5000, 0));

    for (int pass = 1; pass <= passes; ++pass) {
      // See kDifferences: a session after a drop starts with an empty line 4.
      if (!classic.info.connected) {
        classic.channelEvents.keepFirst(0);
        classic.serverEvents.keepFirst(0);
      }
      pageTexts expected = classic.pass();
      server.advancePoll();
      ASSERT_TRUE(server.settle(5000, 0)) << "pass " << pass;
      pageTexts got = remote.pass();
      ASSERT_EQ(got, expected) << "pass " << pass;
      if (!expected.events.empty()) ++passesWithEvents;
      if (!expected.speakers.empty()) ++passesWithSpeakers;
    }
  }

  RegistrySandbox registry{{std::u16string(Murmurel::kSettingsKeyPath)}};
  ReservedVoicePorts voicePorts;
  control ts2;
  // So that a comparison of empty pages cannot pass unnoticed.
  int passesWithEvents = 0;
  int passesWithSpeakers = 0;
};

const char* kLively =
    "server \"Clan Server\"\n"
    "channel 1 Lobby\n"
    "channel 2 Raid parent 1\n"
    "channel 3 \"Caf\xE9\"\n"
    "user 1 Me channel 2\n"
    "join 2 Alice channel 2\n"
    "join 3 Bob channel 1\n"
    "at 2 speak 2 on\n"
    "at 4 join 4 Carol channel 2\n"
    "at 5 speak 4 on\n"
    "at 6 speak 2 off\n"
    "at 7 flags user 0x10\n"
    "at 8 move 3 channel 2\n"
    "at 9 rename 2 Alicia\n"
    "at 10 speak user on\n"
    "at 12 speak user off\n"
    "at 13 flags user 0x28\n"
    "at 14 leave 4\n"
    "at 14 join 10 Zed channel 2\n"
    "at 15 join 6 Fay channel 2\n"
    "at 16 speak 6 on\n"
    "at 16 speak 10 on\n"
    "at 19 speak 6 off\n"
    "at 15 server \"Clan Server II\"\n"
    "at 16 move user channel 3\n"
    "at 18 join 5 \"J\xF6rg\" channel 3\n"
    "at 20 state disconnected\n"
    "at 24 state connected\n"
    "at 26 flags user 0\n"
    "at 28 leave 3\n";

TEST_F(OneWorldFaces, LivelyScenarioInBothValueStyles) {
  compare(kLively, 40);
  remoteAppsConfig strings;
  strings.style = valueStyle::strings;
  compare(kLively, 40, strings);
  EXPECT_GT(passesWithEvents, 20);
  EXPECT_GT(passesWithSpeakers, 10);
}

TEST_F(OneWorldFaces, DemoScenarioWithTheWireInPieces) {
  const std::string folder = platform::ProgramDirectory();
  const std::string path = folder + "scenarios" + folder.back() + "demo.txt";
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  remoteAppsConfig config;
  config.faults.fragmentFrames = 20;
  config.faults.pingBetween = true;
  config.faults.unknownEvents = true;
  config.faults.sparseFields = true;
  compare(text, 900, config);
  EXPECT_GT(passesWithEvents, 100);
  EXPECT_GT(passesWithSpeakers, 100);
}

}  // namespace

}  // namespace Murmurel::test
