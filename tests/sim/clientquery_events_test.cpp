// What each scenario command looks like on the wire: the events a real
// client sends for that change, byte for byte. And over long runs: a
// client that keeps its model from nothing but the events always holds
// the world the simulator holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sim/clientquery/cq_text.h"
#include "sim/clientquery/cq_view.h"
#include "tests/sim/clientquery_fixture.h"
#include "tests/sim/clientquery_model.h"

namespace Murmurel::test {
namespace {

// The base world of most cases: Alice is client 7 in channel 1, and channel 2 lies below it.
// Channel 1 and the own client 1 are not set up here, yet the expected lines name both. The last
// line ends in \n because the cases append their own lines directly to this text.
const char kSetup[] =
    "server \"Sim Server\"\n"
    "channel 2 \"Quiet Room\" parent 1\n"
    "join 7 Alice channel 1\n";

// These fields stand in the expected lines for a kick, a move by somebody else and edits of the
// server or a channel; a plain leave or move goes without them. The text has no blank at either
// end, so each use adds its own.
const char kInvoker[] = "invokerid=0 invokername=Server invokeruid=serveradmin";

// The setup is in force before the client logs in, and the step runs at poll 1. The setup needs
// its closing \n because "at 1 " follows it directly; the step goes without, since the test adds
// one.
struct eventCase {
  const char* name;
  std::string setup;
  std::string step;
  // Each a whole line, or the start of one when it ends in a blank; in
  // this order among the poll's lines. None: the poll brings no line.
  std::vector<std::string> expected;
};

// Builds a whole line with no blank at its end, so matches() compares it exactly.
std::string status(int tab, const char* what) {
  return "notifyconnectstatuschange schandlerid=" + std::to_string(tab) + " status=" + what +
         " error=0";
}

// Scenario text and wire text are escaped differently: \x80 in a scenario name arrives as the
// UTF-8 bytes E2 82 AC, a blank as \s, a bar as \p and a slash as \/. Only after "cq names raw"
// does the byte F6 go out unconverted.
std::vector<eventCase> eventCases() {
  // A std::string copy, because a string literal and a char array cannot be joined with +.
  const std::string inv = kInvoker;
  return {
      {"join", "", "join 8 Bob channel 2",
       {"notifycliententerview schandlerid=1 cfid=0 ctid=2 reasonid=0 clid=8 "
        "client_unique_identifier=simUid8Xw= client_nickname=Bob client_input_muted=0 "}},
      {"leave", "", "leave 7",
       {"notifyclientleftview schandlerid=1 cfid=1 ctid=0 reasonid=8 reasonmsg=leaving clid=7"}},
      {"leave kicked", "", "leave 7 reason 5",
       {"notifyclientleftview schandlerid=1 cfid=1 ctid=0 reasonid=5 " + inv + " reasonmsg clid=7"}},
      {"leave late", "", "leave 7 late",
       {"notifyclientleftview schandlerid=1 cfid=1 ctid=0 reasonid=8 reasonmsg=leaving clid=7"}},
      {"move", "", "move 7 channel 2", {"notifyclientmoved schandlerid=1 ctid=2 reasonid=0 clid=7"}},
      {"move by someone", "", "move 7 channel 2 reason 1",
       {"notifyclientmoved schandlerid=1 ctid=2 reasonid=1 " + inv + " clid=7"}},
      {"own move", "", "move user channel 2",
       {"notifyclientmoved schandlerid=1 ctid=2 reasonid=0 clid=1"}},
      {"rename", "", "rename 7 \"J\\xf6rg Smith\"",
       {"notifyclientupdated schandlerid=1 clid=7 client_nickname=J\xc3\xb6rg\\sSmith"}},
      {"flags", "", "flags 7 0x18",
       {"notifyclientupdated schandlerid=1 clid=7 client_input_muted=1 client_away=1"}},
      {"own flags", "", "flags user 0x61",
       {"notifyclientupdated schandlerid=1 clid=1 client_output_muted=1 "
        "client_is_channel_commander=1 client_is_recording=1"}},
      {"speak", "", "speak 7 on",
       {"notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=7"}},
      {"stop speaking", "speak 7 on\n", "speak 7 off",
       {"notifytalkstatuschange schandlerid=1 status=0 isreceivedwhisper=0 clid=7"}},
      {"server name", "", "server \"A|B/C\"",
       {"notifyserveredited schandlerid=1 reasonid=10 " + inv + " virtualserver_name=A\\pB\\/C"}},
      {"new channel", "", "channel 3 \"\\x80 Euro\"",
       {"notifychannelcreated schandlerid=1 cid=3 cpid=0 channel_name=\xe2\x82\xac\\sEuro "
        "channel_order=0 " + inv}},
      {"renamed channel", "", "channel 2 \"Loud Room\" parent 1",
       {"notifychanneledited schandlerid=1 cid=2 reasonid=10 " + inv + " channel_name=Loud\\sRoom"}},
      {"disconnected", "", "state disconnected", {status(1, "disconnected")}},
      {"connected again", "state disconnected\n", "state connected",
       {status(1, "connecting"), status(1, "connected"), status(1, "connection_establishing"),
        "channellist schandlerid=1 cid=1 cpid=0 channel_name=Lobby channel_order=0|cid=2 cpid=1 "
        "channel_name=Quiet\\sRoom channel_order=0",
        "channellistfinished schandlerid=1",
        "notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=1 ",
        status(1, "connection_established")}},
      {"a new own client", "", "user 9 Neo channel 1",
       {status(1, "disconnected"), status(1, "connecting"),
        "notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=7 ",
        status(1, "connection_established")}},
      {"tab opened", "", "tab open 2 Other",
       {status(2, "connecting"), "channellist schandlerid=2 cid=1 cpid=0 channel_name=Lobby ",
        "notifycliententerview schandlerid=2 cfid=0 ctid=1 reasonid=0 clid=1 ",
        status(2, "connection_established"), "notifycurrentserverconnectionchanged schandlerid=2"}},
      {"tab connected again", "tab open 2 Other\ntab state 2 disconnected\n", "tab state 2 connected",
       {status(2, "connecting"), status(2, "connection_established"),
        "notifycurrentserverconnectionchanged schandlerid=2"}},
      {"tab switched", "tab open 2 Other\n", "tab view 2",
       {"notifycurrentserverconnectionchanged schandlerid=2"}},
      {"tab disconnected", "tab open 2 Other\n", "tab state 2 disconnected",
       {status(2, "disconnected")}},
      {"tab closed", "tab open 2 Other\n", "tab close 2", {status(2, "disconnected")}},
      {"names as raw bytes", "join 8 \"J\\xf6rg\" channel 1\n", "cq names raw",
       {"notifyclientupdated schandlerid=1 clid=8 client_nickname=J\xf6rg"}},
      {"ghost speaker", "", "speak 99 on", {}},
      {"privileges", "", "privileges 7 1 1", {}},
  };
}

void expectSameClients(const sim::cqTabView& model, const sim::cqTabView& world, int64_t pollNumber);

// The blank at the end is compared too, so "clid=8 " accepts the entry of client 8 but not that of
// client 80. The check for empty text comes first because back() on an empty string is undefined.
bool matches(const std::string& line, const std::string& expected) {
  if (!expected.empty() && expected.back() == ' ') return line.rfind(expected, 0) == 0;
  return line == expected;
}

// Each case loads a fresh scenario and logs in before the poll, so the lines collected come from
// the step and not from the setup.
TEST_F(ClientQuerySim, EachScenarioCommandReachesTheWireAsItsEvents) {
  for (const eventCase& c : eventCases()) {
    SCOPED_TRACE(c.name);
    load(std::string(kSetup) + c.setup + "at 1 " + c.step + "\n");
    cqTestClient client;
    connectAndLogIn(client);
    std::vector<std::string> lines = poll(client);
    // For a case that expects nothing, one line of any kind is a failure. The message reads
    // lines.front() only when the check has failed, and then there is a first line.
    if (c.expected.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    // The expected lines must appear in order, but others may stand between them. With two
    // expected and three received, where the first and third match, next goes 0, 1, 1, 2 and the
    // case passes. A line that comes too early is skipped and later reported as missing.
    std::size_t next = 0;
    for (const std::string& line : lines) {
      if (next < c.expected.size() && matches(line, c.expected[next])) ++next;
    }
    std::string got;
    for (const std::string& line : lines) got += line + "\n";
    EXPECT_EQ(next, c.expected.size()) << "missing: " << (next < c.expected.size() ? c.expected[next] : "")
                                       << "\ngot:\n" << got;
  }
}

TEST_F(ClientQuerySim, ClientsEnteringOneChannelTogetherShareOneEvent) {
  // All three joins belong to poll 1, since a line without "at" keeps the time of the line before
  // it. Bob and Carol share channel 2 and so one line; Dan enters channel 1 and needs a second.
  load(std::string(kSetup) + "at 1 join 8 Bob channel 2\njoin 9 Carol channel 2\njoin 10 Dan channel 1\n");
  cqTestClient client;
  connectAndLogIn(client);
  std::vector<std::string> lines = poll(client);
  ASSERT_EQ(lines.size(), 2u);
  const std::string& both = lines[0];
  EXPECT_EQ(both.rfind("notifycliententerview schandlerid=1 cfid=0 ctid=2 reasonid=0 clid=8 ", 0), 0u);
  // The bar separates the entries of one event, so everything from here on belongs to Carol.
  std::size_t bar = both.find('|');
  ASSERT_NE(bar, std::string::npos);
  // Only the first entry says where from and why.
  EXPECT_EQ(both.compare(bar, 11, "|clid=9 cli"), 0) << both.substr(bar);
  EXPECT_EQ(both.find("cfid", bar), std::string::npos);
  EXPECT_EQ(lines[1].rfind("notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=10 ", 0), 0u);
}

TEST_F(ClientQuerySim, ACrowdEntersInLinesAReaderTakes) {
  // The ids run from 1000 to 1000 + 20000 - 1 = 20999, which is the client looked for in the last
  // line.
  load("at 1 crowd 1000 20000 channel 1\n");
  cqTestClient client;
  connectAndLogIn(client);
  std::vector<std::string> lines = poll(client);
  ASSERT_GT(lines.size(), 200u);
  std::size_t entries = 0;
  std::size_t longest = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=", 0), 0u);
    // A line with n bars holds n + 1 entries. Counting bars is exact because a bar inside a name
    // is sent as \p.
    entries += 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
    longest = std::max(longest, line.size());
  }
  EXPECT_EQ(entries, 20000u);
  // The crowd has to be spread over many events, each repeating the full head, so that no single
  // line reaches 65536 bytes.
  EXPECT_LT(longest, 64u * 1024) << "a line past what a reader may take";
  EXPECT_NE(lines.back().find("|clid=20999 client_unique_identifier=simUid20999Xw= client_nickname=Crowd\\s20999 "),
            std::string::npos);
}

// A whole entry as a client sends it: some 60 fields, bare keys among them,
// values that hold '='.
TEST_F(ClientQuerySim, AnEnterEntryIsTheWholeRecord) {
  load(std::string(kSetup) + "at 1 join 8 Bob channel 2 flags 0x10\n");
  cqTestClient client;
  connectAndLogIn(client);
  std::vector<std::string> lines = poll(client);
  ASSERT_EQ(lines.size(), 1u);
  sim::cqCommand entry;
  // The parser undoes the escapes, so the checks below compare plain values; the blanks in
  // client_version could not stand unescaped on the wire, where a blank ends a field.
  ASSERT_TRUE(sim::parseCqCommand(lines[0], entry, sim::kEventWords));
  EXPECT_GE(entry.params.size(), 60u);
  ASSERT_TRUE(entry.hasParam("client_meta_data"));
  EXPECT_EQ(*entry.param("client_meta_data"), "");
  // After parsing, a bare key and "key=" both give an empty value, so only the raw line can tell
  // them apart.
  EXPECT_NE(lines[0].find(" client_meta_data "), std::string::npos) << "an empty value goes bare";
  // The value holds '=' itself, so a field must be split at its first '=' only. The unique
  // identifier below, which ends in '=', checks the same.
  EXPECT_EQ(*entry.param("client_badges"), "Overlay=0");
  EXPECT_EQ(*entry.param("client_unique_identifier"), "simUid8Xw=");
  EXPECT_EQ(*entry.param("client_input_muted"), "1");
  EXPECT_EQ(*entry.param("client_version"), "3.6.2 [Build: 1695203293]");
}

// cq enter mixed: one event for everybody entering in a poll; an entry of
// another channel than the first carries its own channel, and a client's
// model that reads each entry's own fields holds the world.
TEST_F(ClientQuerySim, EnterEventsWithEntriesOfDifferentChannels) {
  load(std::string(kSetup) +
       "cq enter mixed\n"
       "at 1 join 8 Bob channel 2\n"
       "join 9 Carol channel 1\n"
       "join 10 Dan channel 2\n"
       "join 11 Eve channel 1\n");
  cqTestClient client;
  connectAndLogIn(client);
  eventModel model;
  // The model takes its starting state from the server's answers here. This has to come before the
  // poll, because from then on it changes through events alone.
  model.readTab(client, 1);
  std::vector<std::string> lines = poll(client);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> entries = eventModel::entriesOf(lines[0]);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].rfind("notifycliententerview schandlerid=1 cfid=0 ctid=2 reasonid=0 clid=8 ", 0), 0u);
  EXPECT_EQ(entries[1].rfind("cfid=0 ctid=1 reasonid=0 clid=9 ", 0), 0u) << entries[1];
  // Dan follows an entry of channel 1 but is in channel 2. Without fields of his own he takes the
  // channel of the first entry, not that of the one just before him.
  EXPECT_EQ(entries[2].rfind("clid=10 ", 0), 0u) << "the first entry's channel stands for it";
  EXPECT_EQ(entries[3].rfind("cfid=0 ctid=1 reasonid=0 clid=11 ", 0), 0u) << entries[3];
  model.applyPoll(lines, client);
  expectSameClients(model.tabs[1], sim::viewOf(server.world()), 1);
}

// Equal counts, together with every client of the world being found in the model, leave no room
// for a client that left but stayed in the model. An ASSERT ends only this function, so a caller
// that loops has to ask HasFatalFailure() itself.
void expectSameClients(const sim::cqTabView& model, const sim::cqTabView& world, int64_t pollNumber) {
  ASSERT_EQ(model.clients.size(), world.clients.size()) << "poll " << pollNumber;
  for (const sim::cqClient& c : world.clients) {
    const sim::cqClient* m = model.client(c.id);
    ASSERT_NE(m, nullptr) << "poll " << pollNumber << ": client " << c.id << " never entered";
    EXPECT_EQ(m->channelId, c.channelId) << "poll " << pollNumber << " clid " << c.id;
    EXPECT_EQ(m->name, c.name) << "poll " << pollNumber << " clid " << c.id;
    // The mask is 0x18 | 0x61 = 0x79, the flags whose events the cases above check. Other bits may
    // differ without failing.
    EXPECT_EQ(m->flags & 0x79, c.flags & 0x79) << "poll " << pollNumber << " clid " << c.id;
    EXPECT_EQ(m->talking, c.talking) << "poll " << pollNumber << " clid " << c.id;
  }
}

TEST_F(ClientQuerySim, AModelKeptFromTheEventsHoldsTheWorldInRandomMode) {
  load("random 5\n");
  cqTestClient client;
  connectAndLogIn(client);
  eventModel model;
  model.readTab(client, 1);
  int changed = 0;
  // Stops at the first fatal mismatch; a model that has gone wrong once would fail again in the
  // polls after it.
  for (int i = 0; i < 400 && !HasFatalFailure(); ++i) {
    std::vector<std::string> lines = poll(client);
    changed += lines.empty() ? 0 : 1;
    // The lines are applied even when the tab is disconnected, so that the model also follows the
    // way out and back in; only the comparison waits for a connection.
    model.applyPoll(lines, client);
    sim::cqTabView now = sim::viewOf(server.world());
    if (now.connected) expectSameClients(model.tabs[1], now, server.polls());
  }
  // Without this, a run of silent polls would pass while comparing an unchanged world with itself.
  EXPECT_GT(changed, 100) << "the random mode brought few events";
}

}  // namespace
}  // namespace Murmurel::test
