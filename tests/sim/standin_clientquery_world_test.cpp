// One world, two faces: the same scenario played through the remote-control
// library (read through the applet's own binding) and through the
// ClientQuery simulator (read by a client that keeps its model from the
// wire alone) tells the same world after every poll: connected or not, the
// server, every player with channel, name, flags and speaking, the user.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/library.h"
#include "sim/clientquery/cq_text.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/remote_records.h"
#include "tests/sim/clientquery_fixture.h"
#include "tests/sim/clientquery_model.h"

namespace Murmurel::test {
namespace {

// What one face tells of the world after a poll, in the library's terms:
// 8-bit names cut to their 30-byte field.
struct told {
  bool connected = false;
  std::string server;
  int32_t user = 0;
  struct player {
    int32_t id;
    int32_t channel;
    std::string name;
    int32_t flags;
    bool speaking;
    bool operator==(const player& o) const {
      return id == o.id && channel == o.channel && name == o.name && flags == o.flags &&
             speaking == o.speaking;
    }
  };
  std::vector<player> players;
  // The names of the channels players are in.
  std::map<int32_t, std::string> channels;
};

std::string cut(const std::string& name) { return name.substr(0, kNameFieldSize); }

std::ostream& operator<<(std::ostream& out, const told& t) {
  out << (t.connected ? "connected" : "not connected") << " server '" << t.server << "' user "
      << t.user << "\n";
  for (const told::player& p : t.players) {
    out << "  " << p.id << " in " << p.channel << " '" << p.name << "' flags " << p.flags
        << (p.speaking ? " speaking" : "") << "\n";
  }
  for (const auto& [id, name] : t.channels) out << "  channel " << id << " '" << name << "'\n";
  return out;
}

bool operator==(const told& a, const told& b) {
  return a.connected == b.connected && a.server == b.server && a.user == b.user &&
         a.players == b.players && a.channels == b.channels;
}

// One poll through the library: the speakers query counts it.
told pollLibrary() {
  told t;
  std::array<int32_t, kRemoteCapacity> speakers{};
  int32_t speakerCount = kRemoteCapacity;
  if (tsrGetSpeakers(speakers.data(), &speakerCount) != 0) return t;
  serverInfoBuffer server{};
  userInfoBuffer user{};
  std::vector<uint8_t> records(kPlayerRecordSize * kRemoteCapacity);
  int32_t count = kRemoteCapacity;
  if (tsrGetServerInfo(server) != 0 || tsrGetUserInfo(user) != 0 ||
      tsrGetPlayers(records.data(), &count) != 0) {
    return t;
  }
  t.connected = true;
  t.server = std::string(fieldText(server.data(), kNameFieldSize));
  t.user = readInt32(user.data());
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = records.data() + static_cast<std::size_t>(i) * kPlayerRecordSize;
    told::player p{readInt32(r), readInt32(r + 4), std::string(fieldText(r + kNicknameAt, kNameFieldSize)),
                   readInt32(r + kPlayerFlagsAt) & 0x79, false};
    for (int32_t s = 0; s < speakerCount; ++s) p.speaking = p.speaking || speakers[s] == p.id;
    t.players.push_back(p);
    channelRecordBuffer channel{};
    std::array<uint8_t, kPlayerRecordSize * 4> members{};
    int32_t memberCount = 4;
    if (tsrGetChannelInfoByID(p.channel, channel, members.data(), &memberCount) == 0) {
      t.channels[p.channel] = std::string(fieldText(channel.data() + kChannelNameAt, kNameFieldSize));
    }
  }
  return t;
}

// The same through the ClientQuery client's model of tab 1.
told fromModel(const eventModel& model) {
  told t;
  auto found = model.tabs.find(1);
  if (found == model.tabs.end() || !found->second.connected) return t;
  const sim::cqTabView& view = found->second;
  t.connected = true;
  t.server = cut(sim::utf8ToAnsi(view.serverName));
  t.user = view.userId;
  for (const sim::cqClient& c : view.clients) {
    t.players.push_back({c.id, c.channelId, cut(sim::utf8ToAnsi(c.name)), c.flags, c.talking});
    for (const sim::cqChannel& ch : view.channels) {
      if (ch.id == c.channelId) t.channels[c.channelId] = cut(sim::utf8ToAnsi(ch.name));
    }
  }
  return t;
}

class StandInAndClientQuery : public ClientQuerySim {
 protected:
  void SetUp() override {
    ClientQuerySim::SetUp();
    ASSERT_TRUE(library.loaded());
    ASSERT_EQ(bindRemote(), 0);
    library.reset();
  }
  void TearDown() override {
    library.reset();
    unbindRemote();
  }

  // A client that connects again whenever its connection went, as an
  // adapter does, and reads the tab once it is in.
  void keepConnected() {
    if (cq && !cq->closed) return;
    model.tabs.erase(1);
    cq = std::make_unique<cqTestClient>();
    if (!cq->connect(server.port()) || !cq->readUntil("selected schandlerid=")) return;
    cq->logIn(kTestKey);
    model.readTab(*cq, 1);
  }

  void compare(const std::string& scenario, int polls) {
    ASSERT_EQ(library.loadScenarioText(scenario), "");
    load(scenario);
    int connectedPolls = 0;
    for (int i = 1; i <= polls && !HasFatalFailure(); ++i) {
      keepConnected();
      told byLibrary = pollLibrary();
      server.advancePoll();
      settle(server, *cq);
      if (!cq->closed) model.applyPoll(cq->takeLines(), *cq);
      if (cq->closed) keepConnected();
      told byQuery = fromModel(model);
      ASSERT_EQ(byLibrary, byQuery) << "poll " << i << "\nlibrary: " << byLibrary << "query: " << byQuery;
      connectedPolls += byLibrary.connected ? 1 : 0;
    }
    EXPECT_GT(connectedPolls, polls / 2);
  }

  sim::control library;
  std::unique_ptr<cqTestClient> cq;
  eventModel model;
};

TEST_F(StandInAndClientQuery, TheDemoScenario) {
  std::ifstream file(platform::ProgramDirectory() + "scenarios/demo.txt", std::ios::binary);
  ASSERT_TRUE(file) << "scenarios/demo.txt beside the test program";
  std::ostringstream text;
  text << file.rdbuf();
  // Past the repeat, so the second round starts from the first's end.
  compare(text.str(), 1500);
}

TEST_F(StandInAndClientQuery, EveryKindOfChange) {
  compare("server \"Caf\\xe9 \\x80 Server\"\n"
          "channel 2 \"Quiet Room\" parent 1\n"
          "join 7 Alice channel 1 flags 0x01\n"
          "at 2 join 8 \"J\\xf6rg\" channel 2\n"
          "join 9 \"A name of more than thirty bytes here\" channel 2\n"
          "+1 speak 8 on\n"
          "speak user on\n"
          "+1 rename 8 \"Bj\\xf6rn\"\n"
          "flags 9 0x38\n"
          "+1 move 9 channel 1 reason 1\n"
          "channel 2 \"Loud Room\" parent 1\n"
          "+1 leave 8 late\n"
          "+1 server Renamed\n"
          "flags user 0x10\n"
          "+1 channel 3 Third\n"
          "move user channel 3\n"
          "+1 state disconnected\n"
          "+2 state connected\n"
          "+1 user 12 Neo channel 2\n"
          "+1 leave 7 reason 5\n"
          "speak user off\n"
          "+1 state notrunning\n"
          "+2 state connected\n"
          "+2 join 7 Alice channel 3\n"
          "+1 speak 7 on\n"
          "flags user 0\n",
          30);
}

}  // namespace
}  // namespace Murmurel::test
