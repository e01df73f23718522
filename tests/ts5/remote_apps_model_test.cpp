// The Remote Apps model: values in either version's style, the snapshot,
// the events, the tab rule, and what a peer may leave out or invent.
#include "teamspeak/clients/ts5/remote_apps_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "teamspeak/clients/ts5/remote_apps_session.h"
#include "teamspeak/clients/ts5/remote_apps_view.h"

namespace Murmurel::test {

namespace {

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. A text that fails
// to parse is reported with its content, and the discarded value still goes back to the caller.
json parse(const std::string& text) {
  json value = parseMessage(text);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

TEST(RemoteAppsJson, IdsAndFlagsInEitherStyle) {
  // The raw string keeps the quotes as they are, so "a" is the number 5 and "b" the string of one
  // digit. Both must give the same id.
  json v = parse(R"({"a":5,"b":"5","c":"-3","d":"5x","e":"","f":5.5,"g":true,
                     "h":18446744073709551615,"i":"1234567890123456789"})");
  EXPECT_EQ(idOf(member(v, "a")), 5);
  EXPECT_EQ(idOf(member(v, "b")), 5);
  EXPECT_EQ(idOf(member(v, "c")), -3);
  // No value comes back for trailing letters, an empty string, a fraction, a boolean, a number
  // past the signed 64-bit range or an absent member. The 19 digits under "i" would fit a signed
  // 64-bit integer, so their refusal pins a tighter bound for strings than the type itself has.
  for (const char* bad : {"d", "e", "f", "g", "h", "i", "missing"}) {
    EXPECT_FALSE(idOf(member(v, bad)).has_value()) << bad;
  }
  json f = parse(R"({"t":true,"f":false,"one":1,"zero":0,"s1":"1","s0":"0","st":"true",
                     "odd":"yes","n":null,"arr":[1]})");
  // Comparing the result with true or false also fails when it holds no value, so a flag that was
  // not understood cannot pass for false here.
  EXPECT_EQ(flagOf(member(f, "t")), true);
  EXPECT_EQ(flagOf(member(f, "one")), true);
  EXPECT_EQ(flagOf(member(f, "s1")), true);
  EXPECT_EQ(flagOf(member(f, "st")), true);
  EXPECT_EQ(flagOf(member(f, "f")), false);
  EXPECT_EQ(flagOf(member(f, "zero")), false);
  EXPECT_EQ(flagOf(member(f, "s0")), false);
  // An unknown word, null, an array and an absent member must stay without a value. Reading them
  // as false would let a malformed message switch a flag off.
  for (const char* bad : {"odd", "n", "arr", "missing"}) {
    EXPECT_FALSE(flagOf(member(f, bad)).has_value()) << bad;
  }
}

TEST(RemoteAppsJson, RefusesWhatIsNotAnObjectOrNestsTooDeep) {
  EXPECT_TRUE(parseMessage("[1,2]").is_discarded());
  EXPECT_TRUE(parseMessage("{\"a\":").is_discarded());
  // A run of openers this long would cost a recursive parser one level of stack for each, so the
  // test also shows that such input comes back as a plain refusal.
  EXPECT_TRUE(parseMessage(std::string(100000, '[')).is_discarded());
  // This text is well formed and has an object at the top, so depth alone can refuse it: 40 arrays
  // inside one object make 41 levels.
  std::string deep = "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}";
  EXPECT_TRUE(parseMessage(deep).is_discarded());
  // Brackets inside strings are not nesting.
  EXPECT_FALSE(parseMessage("{\"a\":\"" + std::string(100, '[') + "\"}").is_discarded());
}

// One tab in each style: the same facts, told as numbers or as strings.
std::string snapshot(bool strings) {
  // The id 5 becomes 5 in one style and "5" in quotes in the other.
  auto id = [&](int v) { return strings ? "\"" + std::to_string(v) + "\"" : std::to_string(v); };
  // A set flag becomes true in one style and the string "1" in the other. The status stays a plain
  // number in both.
  auto flag = [&](bool v) { return strings ? std::string(v ? "1" : "0") : std::string(v ? "true" : "false"); };
  // Tab 1 is established (status 4) and its own client is 5. Channel 3 holds clients 5 and 7, and
  // channel 8 lies below it and holds client 9. The lists under subChannels are keyed by the
  // parent's id, which JSON makes a string in either style. The escape in the first nickname
  // reaches the parser undecoded, because the literal is raw.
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
    // A fresh model for each style, so nothing read in the first pass can hide a gap in the
    // second.
    remoteAppsModel model;
    model.loadSnapshot(parse(snapshot(strings)), 0);
    const remoteTab* tab = model.shownTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->serverName, "Clan Server");
    // The own client is the one whose id equals the tab's clientId. With string ids this holds
    // only if both sides are turned into numbers or compared alike.
    ASSERT_NE(tab->own(), nullptr) << "own client not found by value";
    EXPECT_EQ(tab->own()->nickname, "J\xC3\xB6rg");
    EXPECT_TRUE(tab->own()->inputMuted);
    // Channel 8 stands only under subChannels, so finding it shows that the nested lists are read
    // as well as rootChannels.
    EXPECT_EQ(tab->findChannel(8)->name, "Quiet");
    ASSERT_NE(tab->findClient(7), nullptr);
    EXPECT_TRUE(tab->findClient(7)->talking);
    // Compares addresses: client 7 shares the channel with the user and is the one talking, yet
    // own() must point at another record.
    EXPECT_FALSE(tab->findClient(7) == tab->own()) << "someone else taken for the user";
  }
}

TEST(RemoteAppsModel, EventsChangeTheTabAndUnknownOnesChangeNothing) {
  remoteAppsModel model;
  model.loadSnapshot(parse(snapshot(false)), 0);
  // The first seven events change something: 9 starts talking, 11 joins channel 3, 7 leaves, 9
  // moves from 8 to 3 and is renamed, then the server and channel 3 get new names. The last seven
  // must change nothing: two unhandled types, two with their essential member left out, one for an
  // unknown connection, one without a type and one without a payload. Ids come as strings and as
  // numbers, even within one message.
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
  // The events run in order on one model, so the useless ones come last and have a changed state
  // they could damage.
  for (const char* e : events) model.applyEvent(parse(e), 0);
  const remoteTab* tab = model.shownTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->serverName, "Renamed");
  EXPECT_EQ(tab->findChannel(3)->name, "Raid 2");
  // A move to channel 0 means the client is gone, so its record is removed and not kept with
  // channel 0.
  EXPECT_EQ(tab->findClient(7), nullptr);
  ASSERT_NE(tab->findClient(11), nullptr);
  EXPECT_EQ(tab->findClient(11)->nickname, "Neu");
  // Client 9 is the target of several incomplete events. The update without properties must keep
  // the name Bob, the move without newChannelId must leave it in channel 3, and the talk status 0
  // for connection 77 must not silence it here.
  const remoteClient* bob = tab->findClient(9);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->nickname, "Bob");
  EXPECT_EQ(bob->channelId, 3);
  EXPECT_TRUE(bob->talking);
  // A talk event for connection 77 does not create a tab. A connectStatusChanged for an unknown
  // connection does, as later tests show.
  EXPECT_EQ(model.tabs().size(), 1u);
}

TEST(RemoteAppsModel, SelfPropertyEventsReportTheMuteChange) {
  remoteAppsModel model;
  model.loadSnapshot(parse(snapshot(true)), 0);
  // The event carries no clientId; the connection's own client is meant. The snapshot gave
  // outputMuted as the string "0" and newValue is the number 1, so this is a real change from
  // false to true.
  modelChange change = model.applyEvent(parse(
      R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"outputMuted","oldValue":0,"newValue":1}})"), 0);
  // The returned change tells which of the user's own mutes this one event altered, so the input
  // flag stays false although the snapshot has the input muted.
  EXPECT_TRUE(change.ownOutputMuted);
  EXPECT_FALSE(change.ownInputMuted);
  EXPECT_TRUE(model.shownTab()->own()->outputMuted);
  // The same value again is no change; someone else's mute is not ours.
  change = model.applyEvent(parse(
      R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"outputMuted","newValue":true}})"), 0);
  EXPECT_FALSE(change.ownOutputMuted);
  // Client 7 is not the tab's own client 5, so its mute goes into its own record without being
  // reported as the user's.
  change = model.applyEvent(parse(
      R"({"type":"clientPropertiesUpdated","payload":{"connectionId":1,"clientId":7,"properties":{"inputMuted":true}}})"), 0);
  EXPECT_FALSE(change.ownInputMuted);
}

// Builds one connection for a snapshot, with client 1 as its own and only client. The server is
// named after the id, so tab 2 is called S2. Client ids repeat between tabs, so a client is known
// only together with its connection.
std::string tab(int id, int status, bool hardware) {
  return R"({"id":)" + std::to_string(id) + R"(,"clientId":1,"status":)" + std::to_string(status) +
         R"(,"properties":{"name":"S)" + std::to_string(id) + R"("},"clientInfos":[{"id":1,"channelId":1,
         "properties":{"nickname":"me","inputHardware":)" + (hardware ? "true" : "false") + "}}]}";
}

// The oldValue is written as the opposite of the new one, whatever the model holds at that moment.
std::string hardware(int tab, bool on) {
  return R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":)" + std::to_string(tab) +
         R"(,"flag":"inputHardware","oldValue":)" + (on ? "false" : "true") + R"(,"newValue":)" +
         (on ? "true" : "false") + "}}";
}

// The info argument is JSON text and goes in unquoted. When it is empty the member is left out
// altogether, which differs from sending an empty object.
std::string status(int tab, int value, const std::string& info = "") {
  return R"({"type":"connectStatusChanged","payload":{"connectionId":)" + std::to_string(tab) +
         R"(,"status":)" + std::to_string(value) + R"(,"error":0)" +
         (info.empty() ? "" : R"(,"info":)" + info) + "}}";
}

// A join as the client tells it: from channel 0 to channel 1, with the properties attached. Given
// the tab's own client id, it delivers the user's own record.
std::string announce(int tab, int client, bool hardwareOn) {
  return R"({"type":"clientMoved","payload":{"connectionId":)" + std::to_string(tab) +
         R"(,"clientId":)" + std::to_string(client) +
         R"(,"oldChannelId":"0","newChannelId":"1","type":0,"visibility":0,
           "properties":{"nickname":"n)" + std::to_string(client) + R"(","inputHardware":)" +
         (hardwareOn ? "true" : "false") + "}}}";
}

// The tab in front: at the start, then as the events tell. Each case gives
// the answer's tabs and currentConnectionId, the events after it, and the
// tab the page shows after each (0: none, the page says so).
TEST(RemoteAppsModel, TabRule) {
  struct {
    const char* name;
    std::string tabs;
    // The text goes in without quotes, so "2" becomes the number 2. A null pointer leaves the
    // member out, which is a different case from "0".
    const char* current;  // currentConnectionId, or null when the answer lacks it
    // In the last case tab 2 connects with own id 7 and takes the front, then hardware on 1 takes
    // it back. Announcing client 7 with hardware on is the first sight of that record, so 1 stays.
    // Off changes nothing, and the next on is a true change and brings 2.
    std::vector<std::string> events;
    // For the closed tab in front: 1 by currentConnectionId, then 3 and 2 as their hardware turns
    // on. Closing 2 gives 3 again, the one before it, and when 3 falls back to status 1 only tab 1
    // is left established. Turning hardware off moves nothing, as the case of switching back shows
    // with 2 after hardware(1, false).
    std::vector<int64_t> shown;  // at the start, then after each event
  } const cases[] = {
      {"start: currentConnectionId, whatever the hardware says",
       tab(1, 4, true) + "," + tab(2, 4, false), "2", {}, {2}},
      {"start: currentConnectionId naming a tab not established is not taken",
       tab(1, 4, false) + "," + tab(2, 1, true), "2", {}, {1}},
      {"start: currentConnectionId 0 (no tab chosen), the first established",
       tab(1, 0, false) + "," + tab(2, 4, false) + "," + tab(3, 4, false), "0", {}, {2}},
      {"start: no tab established, none shown", tab(3, 0, false) + "," + tab(2, 1, true), "3", {}, {0}},
      {"start without currentConnectionId: the first tab with hardware on",
       tab(1, 4, false) + "," + tab(2, 4, true) + "," + tab(3, 4, true), nullptr, {}, {2}},
      {"switch by inputHardware, and back",
       tab(1, 4, true) + "," + tab(2, 4, false), "1",
       {hardware(2, true), hardware(1, false), hardware(1, true), hardware(2, false)}, {1, 2, 2, 1, 1}},
      {"inputHardware on a tab not established does not bring it",
       tab(1, 4, true) + "," + tab(2, 3, false), "1", {hardware(2, true)}, {1, 1}},
      {"a tab connected later comes to the front; hardware brings the other back",
       tab(1, 4, true), "1",
       {status(2, 1), status(2, 3, R"({"clientId":1,"serverName":"Later"})"), announce(2, 1, true),
        status(2, 4), hardware(1, false), hardware(1, true)},
       {1, 1, 1, 1, 2, 2, 1}},
      {"hardware that turned on before a later connect loses to it",
       tab(1, 4, false) + "," + tab(2, 4, false), "1",
       {hardware(2, true), status(3, 4, R"({"clientId":1})"), announce(3, 1, true)}, {1, 2, 3, 3}},
      {"the tab in front closed: the one in front before it",
       tab(1, 4, true) + "," + tab(2, 4, false) + "," + tab(3, 4, false), "1",
       {hardware(3, true), hardware(2, true), status(2, 0), status(3, 1)}, {1, 3, 2, 3, 1}},
      {"the last established tab closed: none shown, then it reconnects",
       tab(1, 4, true), "1", {status(1, 0), status(1, 1), status(1, 4)}, {1, 0, 0, 1}},
      {"an announced own record is no hardware change; its later change is",
       tab(1, 4, true) + "," + tab(2, 3, false), "1",
       {status(2, 4, R"({"clientId":7})"), hardware(1, false), hardware(1, true), announce(2, 7, true),
        R"({"type":"clientPropertiesUpdated","payload":{"connectionId":2,"clientId":7,"properties":{"inputHardware":false}}})",
        R"({"type":"clientPropertiesUpdated","payload":{"connectionId":2,"clientId":7,"properties":{"inputHardware":true}}})"},
       {1, 2, 2, 1, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    remoteAppsModel model;
    // The object is left open here so that currentConnectionId can still be added. The closing
    // brace comes with the call that loads it.
    std::string answer = R"({"connections":[)" + c.tabs + "]";
    if (c.current != nullptr) answer += R"(,"currentConnectionId":)" + std::string(c.current);
    model.loadSnapshot(parse(answer + "}"), 0);
    // A row with too few or too many expected tabs would be read past its end or checked in part,
    // so the test stops at once.
    ASSERT_EQ(c.shown.size(), c.events.size() + 1) << c.name;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      // Entry 0 is the state after the snapshot, so entry i belongs to event i - 1. The events of
      // a case share the time 100, so their order alone has to decide which tab is in front.
      if (i > 0) model.applyEvent(parse(c.events[i - 1]), 100);
      const remoteTab* shown = model.shownTab();
      // A null tab is written as 0, the mark for no tab in the expected lists.
      EXPECT_EQ(shown != nullptr ? shown->id : 0, c.shown[i]) << c.name << ", after event " << i;
    }
  }
}

// While tabs exist and none is established, the page says which it is.
TEST(RemoteAppsModel, NoTabEstablishedSaysConnectingOrDisconnected) {
  remoteAppsModel model;
  // Status 0 is a tab that is disconnected, so there is a tab but nothing under way.
  model.loadSnapshot(parse(R"({"connections":[)" + tab(1, 0, false) + "]}"), 0);
  EXPECT_FALSE(model.connecting());
  // Connection 2 is not in the snapshot. Its status event creates the tab, and status 3 lies
  // between disconnected and established, so the model now counts as connecting.
  model.applyEvent(parse(status(2, 3)), 0);
  EXPECT_TRUE(model.connecting());
  model.applyEvent(parse(status(2, 4)), 0);
  // Once a tab is established there is one to show, and connecting() must fall back to false.
  EXPECT_FALSE(model.connecting());
  EXPECT_EQ(model.shownTab()->id, 2);
}

// The server's name from whichever told it last: the connection's
// properties, connectStatusChanged's info, serverPropertiesUpdated.
TEST(RemoteAppsModel, ServerNameFromWhicheverToldItLast) {
  // The event names connection 2, the one that the cases below build up.
  const std::string renamed =
      R"({"type":"serverPropertiesUpdated","payload":{"connectionId":2,"properties":{"name":"Renamed"}}})";
  struct {
    const char* name;
    std::vector<std::string> events;
    // The name expected after the last event. In the first case the info comes with status 3 and
    // the later status 4 brings none, so the name must outlive the step. Status 0 clears it:
    // "Gone" is not shown after the reconnect.
    const char* serverName;
  } const cases[] = {
      {"info only", {status(2, 3, R"({"clientId":1,"serverName":"From info","serverUid":"u="})"), status(2, 4)},
       "From info"},
      {"info, then renamed", {status(2, 4, R"({"clientId":1,"serverName":"From info"})"), renamed}, "Renamed"},
      {"renamed, then info of a reconnect",
       {status(2, 4, R"({"clientId":1})"), renamed, status(2, 0), status(2, 4, R"({"clientId":1,"serverName":"Again"})")},
       "Again"},
      {"a drop forgets the name", {status(2, 4, R"({"clientId":1,"serverName":"Gone"})"), status(2, 0), status(2, 4)},
       ""},
  };
  for (const auto& c : cases) {
    remoteAppsModel model;
    // Starts without tabs, so the name can come only from the events.
    model.loadSnapshot(parse(R"({"connections":[],"currentConnectionId":0})"), 0);
    for (const std::string& e : c.events) model.applyEvent(parse(e), 0);
    ASSERT_NE(model.shownTab(), nullptr) << c.name;
    EXPECT_EQ(model.shownTab()->serverName, c.serverName) << c.name;
  }
  // The third source, the connection's own properties in the snapshot, needs no event. The helper
  // names connection 1 "S1".
  remoteAppsModel model;
  model.loadSnapshot(parse(R"({"connections":[)" + tab(1, 4, true) + "]}"), 0);
  EXPECT_EQ(model.shownTab()->serverName, "S1");
}

// A new roster start at the snapshot, at another tab in front, and for the
// announcements right after; none for a join while connected.
TEST(RemoteAppsModel, RosterStartsAnewOnlyWithANewSession) {
  remoteAppsModel model;
  // The hardware of tab 1 starts off, so that turning it on at 17000 is a real change and can
  // bring the tab back to the front.
  model.loadSnapshot(parse(R"({"connections":[)" + tab(1, 4, false) + "],\"currentConnectionId\":1}"), 1000);
  // The number has no meaning of its own here. What counts is whether it differs from the one read
  // before.
  uint64_t start = model.rosterStart();
  EXPECT_NE(start, 0u);
  struct {
    const char* name;
    std::string event;
    // The clock in milliseconds handed to the model. Tab 2 comes to the front at 10000, and
    // newcomers 900 ms apart keep the start open up to 14900. The one at 15000 is only 100 ms
    // later but a full 5000 after the connect, so it counts as a join.
    uint32_t at;
    // Whether this step alone moves the number. A switch to a tab that was already connected moves
    // it once, and the join 100 ms later does not, since nobody is being announced there. After a
    // reconnect, as at 19000, the announcements do move it.
    bool newStart;
  } const steps[] = {
      {"someone joins long after the snapshot", announce(1, 20, false), 9000, false},
      {"talking", R"({"type":"talkStatusChanged","payload":{"connectionId":1,"clientId":20,"status":1}})", 9100,
       false},
      {"another tab connects and comes to the front", status(2, 4, R"({"clientId":1})"), 10000, true},
      {"its announcements within the gap", announce(2, 30, false), 10400, true},
      {"and the next", announce(2, 31, false), 11300, true},
      {"someone known appears again", announce(2, 31, false), 11350, false},
      {"a steady stream stays a start", announce(2, 32, false), 12200, true},
      {"", announce(2, 33, false), 13100, true},
      {"", announce(2, 34, false), 14000, true},
      {"", announce(2, 35, false), 14900, true},
      {"but no longer than five seconds", announce(2, 36, false), 15000, false},
      {"a join after the gap", announce(2, 37, false), 16400, false},
      {"an announcement on the tab behind", announce(1, 40, false), 16500, false},
      {"hardware on the tab behind brings it back", hardware(1, true), 17000, true},
      {"a join right after a switch is a join", announce(1, 41, false), 17100, false},
      {"the tab in front drops: the other one", status(1, 0), 18000, true},
      {"a join right after that is a join", announce(2, 50, false), 18100, false},
      {"the dropped tab connects again", status(1, 4, R"({"clientId":1})"), 19000, true},
      {"and announces who is there", announce(1, 60, false), 19200, true},
  };
  // The steps build on one model and on each other's times, so a step put in between shifts the
  // gaps of those after it.
  for (const auto& step : steps) {
    model.applyEvent(parse(step.event), step.at);
    EXPECT_EQ(model.rosterStart() != start, step.newStart) << step.name << " at " << step.at;
    // Takes the new number as the base, so a change is charged to the step that made it and not to
    // the ones after.
    start = model.rosterStart();
  }
}

TEST(RemoteAppsModel, BoundedWhateverThePeerSends) {
  std::string clients;
  // Far more clients than a tab may hold, each with its own id, so no duplicates bring the number
  // down.
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) clients += ',';
    clients += R"({"id":)" + std::to_string(i) + R"(,"channelId":2})";
  }
  remoteAppsModel model;
  model.loadSnapshot(parse(R"({"connections":[{"id":1,"status":4,"clientInfos":[)" + clients + "]}]}"), 0);
  // The lines below index the first tab, so the test must stop if the connection was not taken.
  ASSERT_EQ(model.tabs().size(), 1u);
  // The last place is kept for the user, whom this answer does not name.
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients - 1);
  // Connections 100 to 199 are each unknown, so each would become a new tab if nothing held the
  // number down.
  for (int i = 0; i < 100; ++i) {
    model.applyEvent(parse(R"({"type":"connectStatusChanged","payload":{"connectionId":)" +
                           std::to_string(100 + i) + R"(,"status":1}})"), 0);
  }
  EXPECT_EQ(model.tabs().size(), kMaxRemoteTabs);
  // This id lies outside the 0 to 99999 of the snapshot, so it is a newcomer and takes the one
  // place left. It also shows that tab 1 survived the flood of connections as the first in the
  // list.
  model.applyEvent(parse(R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":999999,
                            "oldChannelId":0,"newChannelId":2}})"), 0);
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients);
  // The tab is full now, so another newcomer is dropped and the size stays.
  model.applyEvent(parse(R"({"type":"clientMoved","payload":{"connectionId":1,"clientId":999998,
                            "oldChannelId":0,"newChannelId":2}})"), 0);
  EXPECT_EQ(model.tabs()[0].clients.size(), kMaxRemoteClients);
}

// The Remote Apps verdicts through the driver's retry policy, fed the
// time: each row is what happened and the pause before the next attempt.
TEST(RemoteAppsRetry, PausesAndKeys) {
  // Both kinds of notAllowed end with the same reason. They differ in the flag given to
  // afterSession, which tells whether the refused attempt used a stored key.
  enum class what { unreachable, notAllowedStoredKey, notAllowed, approved, lost, fault };
  struct row {
    what happened;
    // Zero marks a row that sets no pause, as an approval does.
    uint32_t pause;
    // What sendEmptyKey() must say after the row, which is what the next attempt would go by.
    bool emptyKey;
  };
  // The rows share one policy and one retry, so their order is part of the test. An approval does
  // not by itself reset the doubling: after 2000, approved and then fault gives 4000. A session
  // that is lost after an approval does reset it to 1000.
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
  // This is 4096 ms before the 32-bit wrap. The first two pauses use 3000 of it, so the third,
  // 4000 long, ends past the wrap at a small number.
  uint32_t now = 0xFFFFF000u;  // the tick count wraps on the way
  int index = 0;
  for (const row& r : rows) {
    // Adds the row's index to a failure message, since the rows have no names.
    SCOPED_TRACE(index++);
    uint32_t pause = 0;
    // Turns the verdict of afterSession into the matching call on the policy. For a fixed pause
    // the length is handed to the policy, while the other two calls return the length they chose.
    auto apply = [&](sessionEnd end) {
      if (end == sessionEnd::failed) pause = policy.failed(now);
      if (end == sessionEnd::workedAndEnded) pause = policy.workedAndEnded(now);
      if (end == sessionEnd::fixedPause) {
        pause = remoteAppsRetry::kNotAllowedPauseMs;
        policy.waitFixed(now, pause);
      }
    };
    switch (r.happened) {
      // No session came about, so there is no verdict to ask for and the policy is told of the
      // failure directly.
      case what::unreachable: pause = policy.failed(now); break;
      case what::notAllowedStoredKey: apply(retry.afterSession(remoteAppsEnd::notAllowed, true)); break;
      case what::notAllowed: apply(retry.afterSession(remoteAppsEnd::notAllowed, false)); break;
      // Touches the retry alone. The policy learns how the session went when it ends.
      case what::approved: retry.approved(); break;
      case what::lost: apply(retry.afterSession(remoteAppsEnd::lost, true)); break;
      case what::fault: apply(retry.afterSession(remoteAppsEnd::fault, true)); break;
    }
    EXPECT_EQ(pause, r.pause);
    EXPECT_EQ(retry.sendEmptyKey(), r.emptyKey);
    // The attempt must not be due one millisecond early and must be due on the exact one. Near the
    // wrap the sum turns small, so a plain comparison of the two times would go wrong.
    if (pause != 0) {
      EXPECT_FALSE(policy.due(now + pause - 1));
      EXPECT_EQ(policy.msUntilDue(now), pause);
      EXPECT_TRUE(policy.due(now + pause));
      // The next row happens at the very moment the pause runs out, as if the attempt were made
      // without delay.
      now += pause;
    }
  }
}

}  // namespace

}  // namespace Murmurel::test
