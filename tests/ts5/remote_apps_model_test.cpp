// The Remote Apps model: values in either version's style, the snapshot,
// the events, the tab rule, and what a peer may leave out or invent.
#include "teamspeak/clients/ts5/remote_apps_model.h"

#include <gtest/gtest.h>

#include <string>

#include "teamspeak/clients/ts5/remote_apps_session.h"
#include "teamspeak/clients/ts5/remote_apps_view.h"

namespace Murmurel::test {

namespace {

json parse(const std::string& text) {
  json value = parseMessage(text);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

TEST(RemoteAppsJson, IdsAndFlagsInEitherStyle) {
  json v = parse(R"({"a":5,"b":"5","c":"-3","d":"5x","e":"","f":5.5,"g":true,
                     "h":18446744073709551615,"i":"1234567890123456789"})");
  EXPECT_EQ(idOf(member(v, "a")), 5);
  EXPECT_EQ(idOf(member(v, "b")), 5);
  EXPECT_EQ(idOf(member(v, "c")), -3);
  for (const char* bad : {"d", "e", "f", "g", "h", "i", "missing"}) {
    EXPECT_FALSE(idOf(member(v, bad)).has_value()) << bad;
  }
  json f = parse(R"({"t":true,"f":false,"one":1,"zero":0,"s1":"1","s0":"0","st":"true",
                     "odd":"yes","n":null,"arr":[1]})");
  EXPECT_EQ(flagOf(member(f, "t")), true);
  EXPECT_EQ(flagOf(member(f, "one")), true);
  EXPECT_EQ(flagOf(member(f, "s1")), true);
  EXPECT_EQ(flagOf(member(f, "st")), true);
  EXPECT_EQ(flagOf(member(f, "f")), false);
  EXPECT_EQ(flagOf(member(f, "zero")), false);
  EXPECT_EQ(flagOf(member(f, "s0")), false);
  for (const char* bad : {"odd", "n", "arr", "missing"}) {
    EXPECT_FALSE(flagOf(member(f, bad)).has_value()) << bad;
  }
}

TEST(RemoteAppsJson, RefusesWhatIsNotAnObjectOrNestsTooDeep) {
  EXPECT_TRUE(parseMessage("[1,2]").is_discarded());
  EXPECT_TRUE(parseMessage("{\"a\":").is_discarded());
  EXPECT_TRUE(parseMessage(std::string(100000, '[')).is_discarded());
  std::string deep = "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}";
  EXPECT_TRUE(parseMessage(deep).is_discarded());
  // Brackets inside strings are not nesting.
  EXPECT_FALSE(parseMessage("{\"a\":\"" + std::string(100, '[') + "\"}").is_discarded());
}

// One tab in each style: the same facts, told as numbers or as strings.
std::string snapshot(bool strings) {
  auto id = [&](int v) { return strings ? "\"" + std::to_string(v) + "\"" : std::to_string(v); };
  auto flag = [&](bool v) { return strings ? std::string(v ? "1" : "0") : std::string(v ? "true" : "false"); };
  return R"({"apiKey":"k","connections":[{"id":)" + id(1) + R"(,"clientId":)" + id(5) +
         R"(,"status":4,"properties":{"name":"Clan Server"},
         "channelInfos":{"rootChannels":[{"id":)" + id(3) + R"(,"parentId":)" + id(0) +
         R"(,"properties":{"name":"Raid"}}],
           "subChannels":{"3":[{"id":)" + id(8) + R"(,"parentId":)" + id(3) +
         R"(,"properties":{"name":"Quiet"}}]}},
         "clientInfos":[
           {"id":)" + id(5) + R"(,"channelId":)" + id(3) + R"(,"properties":{"nickname":"J\u00f6rg",
             "inputMuted":)" + flag(true) + R"(,"outputMuted":)" + flag(false) + R"(,"away":)" +
         flag(false) + R"(,"flagTalking":)" + flag(false) + R"(,"inputHardware":)" + flag(true) + R"(}},
           {"id":)" + id(7) + R"(,"channelId":)" + id(3) + R"(,"properties":{"nickname":"Anna","flagTalking":)" +
         flag(true) + R"(}},
           {"id":)" + id(9) + R"(,"channelId":)" + id(8) + R"(,"properties":{"nickname":"Bo"}}]}]})";
}

TEST(RemoteAppsModel, EitherStyleGivesTheSameView) {
  for (bool strings : {false, true}) {
    remoteAppsModel model;
    model.loadSnapshot(parse(snapshot(strings)));
    const remoteTab* tab = model.shownTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->serverName, "Clan Server");
    ASSERT_NE(tab->own(), nullptr) << "own client not found by value";
    EXPECT_EQ(tab->own()->nickname, "J\xC3\xB6rg");
    EXPECT_TRUE(tab->own()->inputMuted);
    EXPECT_EQ(tab->findChannel(8)->name, "Quiet");
    ASSERT_NE(tab->findClient(7), nullptr);
    EXPECT_TRUE(tab->findClient(7)->talking);
    EXPECT_FALSE(tab->findClient(7) == tab->own()) << "someone else taken for the user";
  }
}

TEST(RemoteAppsModel, EventsChangeTheTabAndUnknownOnesChangeNothing) {
  remoteAppsModel model;
  model.loadSnapshot(parse(snapshot(false)));
  const char* events[] = {
      R"({"type":"talkStatusChanged","payload":{"connectionId":"1","clientId":9,"status":1,"isWhisper":false}})",
      R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":"11","oldChannelId":0,"newChannelId":"3",
          "properties":{"nickname":"Neu"}}})",
      R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":7,"oldChannelId":3,"newChannelId":0}})",
      R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":9,"oldChannelId":8,"newChannelId":3}})",
      R"({"type":"clientPropertiesUpdated","payload":{"connectionId":1,"clientId":9,"properties":{"nickname":"Bob"}}})",
      R"({"type":"serverPropertiesUpdated","payload":{"connectionId":1,"properties":{"name":"Renamed"}}})",
      R"({"type":"channelPropertiesUpdated","payload":{"connectionId":1,"channelId":"3","properties":{"name":"Raid 2"}}})",
      R"({"type":"textMessage","payload":{"connectionId":1,"message":"hi"}})",
      R"({"type":"neverHeardOf","payload":{"connectionId":1,"clientId":5}})",
      R"({"type":"clientPropertiesUpdated","payload":{"connectionId":1,"clientId":9}})",
      R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":9}})",
      R"({"type":"talkStatusChanged","payload":{"connectionId":77,"clientId":9,"status":0}})",
      R"({"payload":{"connectionId":1}})",
      R"({"type":"talkStatusChanged"})",
  };
  for (const char* e : events) model.applyEvent(parse(e));
  const remoteTab* tab = model.shownTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->serverName, "Renamed");
  EXPECT_EQ(tab->findChannel(3)->name, "Raid 2");
  EXPECT_EQ(tab->findClient(7), nullptr);
  ASSERT_NE(tab->findClient(11), nullptr);
  EXPECT_EQ(tab->findClient(11)->nickname, "Neu");
  const remoteClient* bob = tab->findClient(9);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->nickname, "Bob");
  EXPECT_EQ(bob->channelId, 3);
  EXPECT_TRUE(bob->talking);
  EXPECT_EQ(model.tabs().size(), 1u);
}

TEST(RemoteAppsModel, SelfPropertyEventsReportTheMuteChange) {
  remoteAppsModel model;
  model.loadSnapshot(parse(snapshot(true)));
  modelChange change = model.applyEvent(parse(
      R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"outputMuted","oldValue":0,"newValue":1}})"));
  EXPECT_TRUE(change.ownOutputMuted);
  EXPECT_FALSE(change.ownInputMuted);
  EXPECT_TRUE(model.shownTab()->own()->outputMuted);
  // The same value again is no change; someone else's mute is not ours.
  change = model.applyEvent(parse(
      R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"outputMuted","newValue":true}})"));
  EXPECT_FALSE(change.ownOutputMuted);
  change = model.applyEvent(parse(
      R"({"type":"clientPropertiesUpdated","payload":{"connectionId":1,"clientId":7,"properties":{"inputMuted":true}}})"));
  EXPECT_FALSE(change.ownInputMuted);
}

std::string tab(int id, int status, bool hardware) {
  return R"({"id":)" + std::to_string(id) + R"(,"clientId":1,"status":)" + std::to_string(status) +
         R"(,"properties":{"name":"S)" + std::to_string(id) + R"("},"clientInfos":[{"id":1,"channelId":1,
         "properties":{"nickname":"me","inputHardware":)" + (hardware ? "true" : "false") + "}}]}";
}

TEST(RemoteAppsModel, TabRule) {
  struct {
    const char* name;
    std::string tabs;
    int64_t shown;
  } const cases[] = {
      {"hardware on wins over the first", tab(1, 4, false) + "," + tab(2, 4, true), 2},
      {"hardware on a tab not established does not count", tab(1, 4, false) + "," + tab(2, 1, true), 1},
      {"only established one", tab(1, 0, false) + "," + tab(2, 4, false), 2},
      {"none established: the first", tab(3, 0, false) + "," + tab(2, 1, false), 3},
      {"two with hardware in the snapshot: the first listed", tab(1, 4, true) + "," + tab(2, 4, true), 1},
  };
  for (const auto& c : cases) {
    remoteAppsModel model;
    model.loadSnapshot(parse(R"({"connections":[)" + c.tabs + "]}"));
    ASSERT_NE(model.shownTab(), nullptr) << c.name;
    EXPECT_EQ(model.shownTab()->id, c.shown) << c.name;
  }
  // The tab whose hardware came on last is shown, and keeps that while on.
  remoteAppsModel model;
  model.loadSnapshot(parse(R"({"connections":[)" + tab(1, 4, true) + "," + tab(2, 4, false) + "]}"));
  EXPECT_EQ(model.shownTab()->id, 1);
  model.applyEvent(parse(
      R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":2,"flag":"inputHardware","newValue":true}})"));
  EXPECT_EQ(model.shownTab()->id, 2);
  model.applyEvent(parse(
      R"({"type":"connectStatusChanged","payload":{"connectionId":2,"status":0,"error":0}})"));
  EXPECT_EQ(model.shownTab()->id, 1);
}

TEST(RemoteAppsModel, BoundedWhateverThePeerSends) {
  std::string clients;
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) clients += ',';
    clients += R"({"id":)" + std::to_string(i) + R"(,"channelId":2})";
  }
  remoteAppsModel model;
  model.loadSnapshot(parse(R"({"connections":[{"id":1,"status":4,"clientInfos":[)" + clients + "]}]}"));
  ASSERT_EQ(model.tabs().size(), 1u);
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients);
  for (int i = 0; i < 100; ++i) {
    model.applyEvent(parse(R"({"type":"connectStatusChanged","payload":{"connectionId":)" +
                           std::to_string(100 + i) + R"(,"status":1}})"));
  }
  EXPECT_EQ(model.tabs().size(), kMaxRemoteTabs);
  model.applyEvent(parse(R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":999999,
                            "oldChannelId":0,"newChannelId":2}})"));
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients);
}

// The Remote Apps verdicts through the driver's retry policy, fed the
// time: each row is what happened and the pause before the next attempt.
TEST(RemoteAppsRetry, PausesAndKeys) {
  enum class what { unreachable, notAllowedStoredKey, notAllowed, approved, lost, fault };
  struct row {
    what happened;
    uint32_t pause;
    bool emptyKey;
  };
  const row rows[] = {
      // Nothing listens: 1 s doubling up to 30 s.
      {what::unreachable, 1000, false},
      {what::unreachable, 2000, false},
      {what::unreachable, 4000, false},
      {what::unreachable, 8000, false},
      {what::unreachable, 16000, false},
      {what::unreachable, 30000, false},
      {what::unreachable, 30000, false},
      // A revoked key: 30 s, then an empty key; an approval keeps it that
      // way only until the new key is stored.
      {what::notAllowedStoredKey, 30000, true},
      {what::notAllowed, 30000, true},
      {what::approved, 0, false},
      // An approved session the client closed: the shortest again.
      {what::lost, 1000, false},
      {what::unreachable, 2000, false},
      // A client that breaks every approved session is tried ever more
      // rarely, never again after the shortest pause.
      {what::approved, 0, false},
      {what::fault, 4000, false},
      {what::approved, 0, false},
      {what::fault, 8000, false},
      {what::approved, 0, false},
      {what::fault, 16000, false},
  };
  retryPolicy policy(remoteAppsRetry::kPauses);
  remoteAppsRetry retry;
  uint32_t now = 0xFFFFF000u;  // the tick count wraps on the way
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(index++);
    uint32_t pause = 0;
    auto apply = [&](sessionEnd end) {
      if (end == sessionEnd::failed) pause = policy.failed(now);
      if (end == sessionEnd::workedAndEnded) pause = policy.workedAndEnded(now);
      if (end == sessionEnd::fixedPause) {
        pause = remoteAppsRetry::kNotAllowedPauseMs;
        policy.waitFixed(now, pause);
      }
    };
    switch (r.happened) {
      case what::unreachable: pause = policy.failed(now); break;
      case what::notAllowedStoredKey: apply(retry.afterSession(remoteAppsEnd::notAllowed, true)); break;
      case what::notAllowed: apply(retry.afterSession(remoteAppsEnd::notAllowed, false)); break;
      case what::approved: retry.approved(); break;
      case what::lost: apply(retry.afterSession(remoteAppsEnd::lost, true)); break;
      case what::fault: apply(retry.afterSession(remoteAppsEnd::fault, true)); break;
    }
    EXPECT_EQ(pause, r.pause);
    EXPECT_EQ(retry.sendEmptyKey(), r.emptyKey);
    if (pause != 0) {
      EXPECT_FALSE(policy.due(now + pause - 1));
      EXPECT_EQ(policy.msUntilDue(now), pause);
      EXPECT_TRUE(policy.due(now + pause));
      now += pause;
    }
  }
}

}  // namespace

}  // namespace Murmurel::test
