// The ClientQuery session fed line by line, as the client sends them: the
// greetings, the key, the reading of a tab, the events (also between an
// answer's data and its error line), tab switches, bounds and timeouts.
#include "teamspeak/clients/ts3/cq_session.h"

#include "teamspeak/clients/ts3/cq_line_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using Murmurel::cqSession;
using Murmurel::cqStatus;

// The third line is the one with "auth" in quotes; start() finds it by that text and leaves it out
// to play the old greeting.
const char* const kGreeting[] = {
    "TS3 Client",
    "Welcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list of commands and "
    "\"help <command>\" for information on a specific command.",
    "Use the \"auth\" command to authenticate yourself. See \"help auth\" for details.",
    "selected schandlerid=1"};

// Plays the ClientQuery side of the conversation without a socket or a real clock. Tests feed
// lines in, take the session's commands from its output buffer, and move `now` by hand, so
// timeouts can be checked to the millisecond.
class CqSession : public testing::Test {
 protected:
  // Replaces the session, so a test may call it again to begin anew. The clock and the line reader
  // are kept as they are.
  void start(const std::string& key = "ABCD-EFGH", bool oldGreeting = false) {
    session = std::make_unique<cqSession>(key, now);
    for (const char* line : kGreeting) {
      if (oldGreeting && std::string(line).find("\"auth\"") != std::string::npos) continue;
      feed(line);
    }
  }
  // Goes past the line reader, so a line of any length reaches the session whole and without its
  // line ending.
  void feed(const std::string& line) { session->onLine(line, now); }
  // Through the line reader, as the client feeds it: a long list in parts.
  bool feedThroughReader(const std::string& line) {
    const std::string stream = line + "\n\r";
    return reader.feedParts(stream.data(), stream.size(), [&](std::string_view part, bool more) {
      session->onLinePart(part, more, now);
    });
  }
  // One line of `count` entries from clid `first` on, in channel `cid`.
  static std::string crowd(int first, int count, int cid) {
    // Nicknames carry the escaped space: crowd(100, 2, 4) gives clid=100 and clid=101, both with
    // cid=4, joined by '|', and the first name Crowd\s100 is read as "Crowd 100".
    std::string line;
    for (int clid = first; clid < first + count; ++clid) {
      if (!line.empty()) line += '|';
      line += "clid=" + std::to_string(clid) + " cid=" + std::to_string(cid) +
              " client_nickname=Crowd\\s" + std::to_string(clid) + " client_type=0";
    }
    return line;
  }
  // The commands sent since the last look, one per line.
  std::vector<std::string> sent() {
    std::vector<std::string> commands;
    // This is the session's own buffer, not a copy. Clearing it below takes the commands away, so
    // the next look shows only what was sent after this one.
    std::string& out = session->output();
    std::size_t at = 0;
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      commands.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    out.clear();
    return commands;
  }
  // The one command outstanding must be `command`; answers it.
  void answer(const std::string& command, const std::vector<std::string>& data,
              const std::string& error = "error id=0 msg=ok") {
    // Wanting exactly one command checks that the session waits for an answer before it sends the
    // next. A failed ASSERT leaves only this helper; the test itself goes on.
    const std::vector<std::string> commands = sent();
    ASSERT_EQ(commands.size(), 1u) << "expected " << command;
    EXPECT_EQ(commands[0], command);
    for (const std::string& line : data) feed(line);
    // The error line ends an answer, also a good one, so it has to come after the data. The next
    // command is expected only after it.
    feed(error);
  }
  // Authentication, registration and the first reading of tab 1: the user
  // (clid 5, "Me") and Anna in channel 3 "Raid", Bob in channel 4.
  void readTab(const std::string& clients =
                   "clid=5 cid=3 client_nickname=Me client_type=0 client_flag_talking=0 "
                   "client_input_muted=0 client_output_muted=0|"
                   "clid=7 cid=3 client_nickname=Anna client_type=0 client_flag_talking=1|"
                   "clid=8 cid=4 client_nickname=Bob client_type=0|"
                   "clid=9 cid=3 client_nickname=serveradmin\\sbot client_type=1") {
    // The key is spelled out here, so this fits only a session started with the default key and
    // the new greeting.
    answer("auth apikey=ABCD-EFGH", {});
    answer("clientnotifyregister schandlerid=0 event=any", {});
    answer("currentschandlerid", {"schandlerid=1"});
    readTabAfterTheStart(clients);
  }
  void readTabAfterTheStart(const std::string& clients =
                                "clid=5 cid=3 client_nickname=Me client_type=0|"
                                "clid=8 cid=4 client_nickname=Bob client_type=0") {
    // The five steps of reading a tab, in the order the session must ask. The cid in the whoami
    // answer comes back in the channelvariable and channelclientlist commands, so a test with
    // another channel has to write the steps out itself.
    answer("whoami", {"clid=5 cid=3"});
    answer("servervariable virtualserver_name", {"virtualserver_name=Clan\\sServer"});
    answer("channelvariable cid=3 channel_name", {"cid=3 channel_name=Raid"});
    answer("clientlist", {clients});
    // Answered without data, so what the model holds afterwards comes from clientlist and from
    // events.
    answer("channelclientlist cid=3 -voice -away", {});
  }

  // Milliseconds, passed to the session with each line and each onTime. It stands still unless a
  // test moves it.
  uint32_t now = 1000;
  std::unique_ptr<cqSession> session;
  Murmurel::cqLineReader reader;
};

TEST_F(CqSession, AKeyedGreetingIsFollowedByAuthThenTheTabIsRead) {
  start();
  readTab();
  EXPECT_EQ(session->status(), cqStatus::ready);
  EXPECT_TRUE(session->idle());
  EXPECT_EQ(session->serverName(), u"Clan Server");
  EXPECT_EQ(session->channelName(), u"Raid");
  EXPECT_EQ(session->myClid(), 5);
  EXPECT_EQ(session->myCid(), 3);
  // The query program (client_type=1) is no person.
  ASSERT_EQ(session->clients().size(), 3u);
  EXPECT_TRUE(session->clients().at(7).talking);
  EXPECT_EQ(session->clients().at(8).cid, 4);
  for (const std::string& note : session->notes()) {
    // Notes must not give away the key, so not even its first four characters may appear in one.
    EXPECT_EQ(note.find("ABCD"), std::string::npos) << note;
  }
}

TEST_F(CqSession, TheOldGreetingHasNoAuthAndNoneIsSent) {
  start("ABCD-EFGH", true);
  // readTab() would wait for an auth command first, so the steps are written out. Registration
  // being the first command shows that auth was left out.
  answer("clientnotifyregister schandlerid=0 event=any", {});
  answer("currentschandlerid", {"schandlerid=1"});
  answer("whoami", {"clid=5 cid=3"});
  // The tab is still being read after whoami, so the session is not ready yet.
  EXPECT_EQ(session->status(), cqStatus::connecting);
}

TEST_F(CqSession, KeyTroublesEndTheSessionWithTheirOwnStatus) {
  start("");
  EXPECT_EQ(session->status(), cqStatus::keyMissing);
  EXPECT_TRUE(session->wantsClose());
  // With no key to send, the session ends before its first command, though the greeting was
  // complete.
  EXPECT_TRUE(sent().empty());

  start("WRONG-KEY");
  answer("auth apikey=WRONG-KEY", {}, "error id=1538 msg=invalid\\sparameter");
  EXPECT_EQ(session->status(), cqStatus::keyRefused);
  EXPECT_EQ(session->refusedId(), 1538);
  EXPECT_TRUE(session->wantsClose());
  ASSERT_FALSE(session->notes().empty());
  EXPECT_EQ(session->notes().back(), "ClientQuery refused the key (error id 1538)");

  // The same key again: not sent, the refusal stands.
  session = std::make_unique<cqSession>("WRONG-KEY", now, true);
  // start() would build the session without the third constructor argument, so the greeting is fed
  // by hand here.
  for (const char* line : kGreeting) feed(line);
  EXPECT_EQ(session->status(), cqStatus::keyRefused);
  EXPECT_TRUE(sent().empty());
}

TEST_F(CqSession, APeerThatIsNotClientQueryIsToldApart) {
  session = std::make_unique<cqSession>("K", now);
  feed("HTTP/1.1 400 Bad Request");
  EXPECT_EQ(session->status(), cqStatus::notClientQuery);
  // A peer that says nothing at all.
  session = std::make_unique<cqSession>("K", now);
  // The limit itself counts as too late: one millisecond before it the session still waits, and at
  // exactly kGreetingTimeoutMs it gives up.
  session->onTime(now + cqSession::kGreetingTimeoutMs - 1);
  EXPECT_EQ(session->status(), cqStatus::connecting);
  session->onTime(now + cqSession::kGreetingTimeoutMs);
  EXPECT_EQ(session->status(), cqStatus::notClientQuery);
}

TEST_F(CqSession, EventsBetweenTheListAndItsErrorLineApplyAfterTheList) {
  start();
  answer("auth apikey=ABCD-EFGH", {});
  answer("clientnotifyregister schandlerid=0 event=any", {});
  answer("currentschandlerid", {"schandlerid=1"});
  answer("whoami", {"clid=5 cid=3"});
  answer("servervariable virtualserver_name", {"virtualserver_name=S"});
  answer("channelvariable cid=3 channel_name", {"cid=3 channel_name=Raid"});
  // The command is taken with sent() and not with answer(), which would feed the list and its
  // error line with nothing in between.
  ASSERT_EQ(sent(), std::vector<std::string>{"clientlist"});
  feed(
      "clid=5 cid=3 client_nickname=Me client_type=0|clid=7 cid=3 client_nickname=Anna "
      "client_type=0 client_flag_talking=0");
  // The list just fed says Anna is silent. Were this event applied before the list, the list would
  // overwrite it and her talking would be lost.
  feed("notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=7");
  // Nobody in the list has clid 5000; a departure of someone unknown must not disturb the reading.
  feed("notifyclientleftview schandlerid=1 cfid=3 ctid=0 reasonid=8 clid=5000");
  feed("error id=0 msg=ok");
  EXPECT_EQ(session->status(), cqStatus::connecting);
  // The channel's own list, older than the talk event that came before it.
  answer("channelclientlist cid=3 -voice -away",
         {"clid=5 cid=3 client_nickname=Me client_type=0 client_flag_talking=0|clid=7 cid=3 "
          "client_nickname=Anna client_type=0 client_flag_talking=0"});
  EXPECT_EQ(session->status(), cqStatus::ready);
  EXPECT_TRUE(session->clients().at(7).talking);
}

TEST_F(CqSession, WhoTalksBeforeTheTabIsReadCountsAfterTheReading) {
  start();
  answer("auth apikey=ABCD-EFGH", {});
  answer("clientnotifyregister schandlerid=0 event=any", {});
  // These events come while currentschandlerid is still unanswered, so the session has to hold
  // them until the tab has been read.
  feed(
      "notifycliententerview schandlerid=1 cfid=0 ctid=4 reasonid=0 clid=8 client_nickname=Bob "
      "client_type=0");
  feed("notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=8");
  // The same clid as the user's, but on tab 2. Client ids mean something only together with their
  // schandlerid, so this must not mark the user of tab 1 as talking.
  feed("notifytalkstatuschange schandlerid=2 status=1 isreceivedwhisper=0 clid=5");
  answer("currentschandlerid", {"schandlerid=1"});
  readTabAfterTheStart();
  // The list that was read names Bob without a talking flag, so the flag checked below can come
  // only from the held event.
  ASSERT_EQ(session->clients().count(8), 1u);
  // Bob talks outside the user's channel, which only the plain list covers.
  EXPECT_TRUE(session->clients().at(8).talking);
  EXPECT_FALSE(session->clients().at(5).talking);
}

// A peer that sends events of 60 KiB before the tab is read: what is held
// stays within its bytes whatever the count (the reading, which begins
// after them, covers what was dropped).
TEST_F(CqSession, EventsHeldBeforeTheReadingAreBoundedInBytes) {
  start();
  answer("auth apikey=ABCD-EFGH", {});
  answer("clientnotifyregister schandlerid=0 event=any", {});
  const std::string big = "notifyclientupdated schandlerid=1 clid=8 client_nickname=" +
                          std::string(60 * 1024, 'a');
  // The count limit alone would let kMostHeldEvents times more than 60 KiB pile up. The byte limit
  // is checked after each event, not just at the end.
  for (std::size_t i = 0; i < cqSession::kMostHeldEvents; ++i) {
    feed(big);
    ASSERT_LE(session->heldEventBytes(), cqSession::kMostHeldBytes);
  }
  // Filled to its bound, not stopped short of it.
  EXPECT_GT(session->heldEventBytes() + big.size(), cqSession::kMostHeldBytes);
  answer("currentschandlerid", {"schandlerid=1"});
  readTabAfterTheStart();
  EXPECT_EQ(session->status(), cqStatus::ready);
  // Once the tab is read, the held events are applied or dropped and their bytes no longer count.
  EXPECT_EQ(session->heldEventBytes(), 0u);
}

TEST_F(CqSession, SeveralClientsEnterInOneEventAndOnlyTheFirstNamesTheChannel) {
  start();
  readTab();
  // Only the first entry has a ctid, so Carol and Dan both land in channel 3. The third entry is a
  // query program and stays out of the model.
  feed(
      "notifycliententerview schandlerid=1 cfid=0 ctid=3 reasonid=0 clid=11 "
      "client_nickname=Carol client_type=0 client_input_muted=1|clid=12 client_nickname=Dan "
      "client_type=0|clid=13 client_nickname=query client_type=1");
  ASSERT_EQ(session->clients().count(11), 1u);
  EXPECT_EQ(session->clients().at(12).cid, 3);
  EXPECT_EQ(session->clients().at(12).nickname, u"Dan");
  EXPECT_TRUE(session->clients().at(11).inputMuted);
  EXPECT_EQ(session->clients().count(13), 0u);
  // The event names the nickname and the away flag; both must replace what the model had for Dan.
  feed("notifyclientupdated schandlerid=1 clid=12 client_nickname=Daniel client_away=1");
  EXPECT_EQ(session->clients().at(12).nickname, u"Daniel");
  EXPECT_TRUE(session->clients().at(12).away);
  feed("notifyclientmoved schandlerid=1 ctid=4 reasonid=0 clid=11");
  EXPECT_EQ(session->clients().at(11).cid, 4);
  feed("notifyclientleftview schandlerid=1 cfid=4 ctid=0 reasonid=8 clid=11|clid=12");
  // The sum is zero only if both are gone, so the second entry of the departure was read as well.
  EXPECT_EQ(session->clients().count(11) + session->clients().count(12), 0u);
  // Another tab's events change nothing here.
  feed("notifyclientleftview schandlerid=2 cfid=3 ctid=0 reasonid=8 clid=7");
  EXPECT_EQ(session->clients().count(7), 1u);
  EXPECT_TRUE(session->idle());
}

// An entry with its own ctid is in its own channel; the first entry's
// stands only for entries without one. Real entries hold bare keys and
// values with "=" in them.
TEST_F(CqSession, EachEntryOfAnEventTakesItsOwnChannel) {
  // In the first event clid 12 names channel 4 and clid 13 names none. Clid 13 goes to 3, the
  // first entry's channel, and not to 4, that of the entry before it.
  struct {
    const char* event;
    std::vector<std::pair<int32_t, int32_t>> clidToCid;
  } const cases[] = {
      {"notifycliententerview schandlerid=1 cfid=0 ctid=3 reasonid=0 clid=11 client_nickname=A "
       "client_type=0 client_meta_data client_badges=Overwolf=0|cfid=0 ctid=4 reasonid=0 clid=12 "
       "client_nickname=B client_type=0|clid=13 client_nickname=C client_type=0 "
       "client_meta_data|ctid=6 clid=14 client_nickname=D client_type=0",
       {{11, 3}, {12, 4}, {13, 3}, {14, 6}}},
      {"notifyclientmoved schandlerid=1 ctid=4 reasonid=1 invokerid=5 invokername=Me clid=7|"
       "ctid=3 reasonid=0 clid=8|clid=5",
       {{7, 4}, {8, 3}, {5, 4}}},
  };
  for (const auto& c : cases) {
    // A new session for each case, so that a move in one cannot place clients for the next.
    start();
    readTab();
    feed(c.event);
    for (const auto& [clid, cid] : c.clidToCid) {
      ASSERT_EQ(session->clients().count(clid), 1u) << c.event << " clid " << clid;
      EXPECT_EQ(session->clients().at(clid).cid, cid) << c.event << " clid " << clid;
    }
  }
  // In the last case the user was moved by an entry with nothing but a clid. The move changes the
  // channel and keeps the name.
  EXPECT_EQ(session->clients().at(5).nickname, u"Me");
}

// The roster starts anew with the first reading, a tab connected again or
// switched to, and the clients announced right after a connect; a join
// while connected is a join.
TEST_F(CqSession, ANewSessionIsTheRostersStartNotACrowd) {
  auto enter = [](int clid) {
    return "notifycliententerview schandlerid=1 cfid=0 ctid=3 reasonid=0 clid=" +
           std::to_string(clid) + " client_nickname=N" + std::to_string(clid) + " client_type=0";
  };
  start();
  // Zero stands for no reading yet; the first reading must give another value.
  EXPECT_EQ(session->rosterStart(), 0u);
  readTab();
  uint64_t last = session->rosterStart();
  EXPECT_NE(last, 0u);
  // Sets the clock, runs the action and checks whether rosterStart changed since the step before.
  // Each step builds on the last, so their order and their rising times matter.
  auto step = [&](const char* what, uint32_t at, const std::function<void()>& act, bool newStart) {
    now = at;
    act();
    EXPECT_EQ(session->rosterStart() != last, newStart) << what;
    last = session->rosterStart();
  };
  // Only 200 ms after the first reading and still an ordinary join; the clients announced after
  // the reconnect at 6000 are treated otherwise.
  step("a join soon after the first reading", 1200, [&] { feed(enter(20)); }, false);
  step("the tab drops", 5000,
       [&] { feed("notifyconnectstatuschange schandlerid=1 status=disconnected error=0"); }, false);
  step("and connects again: read anew", 6000, [&] {
    feed("notifyconnectstatuschange schandlerid=1 status=connection_established error=0");
    readTabAfterTheStart();
  }, true);
  step("the announcements right after", 6300, [&] { feed(enter(21)); }, true);
  // This is 900 ms after the arrival at 6300 and still belongs to the connect. The arrival at 8300
  // comes 1100 ms after this one and is a plain join.
  step("and the next within the gap", 7200, [&] { feed(enter(22)); }, true);
  // Clid 22 is already in the model, so being announced again is no arrival and moves nothing.
  step("someone already there again", 7300, [&] { feed(enter(22)); }, false);
  step("a join after the gap", 8300, [&] { feed(enter(23)); }, false);
  step("talking", 8400, [&] { feed("notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=23"); },
       false);
  step("an own move reads the tab again: no new start", 9000, [&] {
    feed("notifyclientmoved schandlerid=1 ctid=4 reasonid=0 clid=5");
    readTabAfterTheStart();
  }, false);
  // Tab 2 has to be selected with "use" before it is read, so the steps are written out with its
  // own ids.
  step("another tab", 10000, [&] {
    feed("notifycurrentserverconnectionchanged schandlerid=2");
    answer("use schandlerid=2", {"selected schandlerid=2"});
    answer("whoami", {"clid=1 cid=10"});
    answer("servervariable virtualserver_name", {"virtualserver_name=Other"});
    answer("channelvariable cid=10 channel_name", {"cid=10 channel_name=Lobby"});
    answer("clientlist", {"clid=1 cid=10 client_nickname=Me2 client_type=0"});
    answer("channelclientlist cid=10 -voice -away", {});
  }, true);
  // The same wait of 100 ms after a reconnect would count towards the start; after a switch to
  // another tab it does not.
  step("a join right after a switch is a join", 10100, [&] {
    feed("notifycliententerview schandlerid=2 cfid=0 ctid=10 reasonid=0 clid=30 client_nickname=J "
         "client_type=0");
  }, false);
  // A new session starts where no earlier one did.
  const uint64_t before = session->rosterStart();
  start();
  readTab();
  EXPECT_NE(session->rosterStart(), before);
}

TEST_F(CqSession, ASwitchedTabIsSelectedAndReadWhileTheOldOneStillShows) {
  start();
  readTab();
  feed("notifycurrentserverconnectionchanged schandlerid=2");
  // tab() follows the event at once, while the names and clients stay those of tab 1 until the new
  // reading is complete.
  EXPECT_EQ(session->tab(), 2);
  answer("use schandlerid=2", {"selected schandlerid=2"});
  EXPECT_TRUE(session->haveTab());
  EXPECT_EQ(session->channelName(), u"Raid");
  answer("whoami", {"clid=1 cid=10"});
  answer("servervariable virtualserver_name", {"virtualserver_name=Other"});
  answer("channelvariable cid=10 channel_name", {"cid=10 channel_name=Lobby"});
  answer("clientlist", {"clid=1 cid=10 client_nickname=Me2 client_type=0"});
  answer("channelclientlist cid=10 -voice -away", {});
  EXPECT_EQ(session->serverName(), u"Other");
  EXPECT_EQ(session->channelName(), u"Lobby");
  // The new list replaces the old roster; were the two merged, Anna and Bob of tab 1 would still
  // be counted.
  EXPECT_EQ(session->clients().size(), 1u);
  const std::vector<std::string>& notes = session->notes();
  // Searched for among all notes, so other notes before or after it do not matter.
  EXPECT_NE(std::find(notes.begin(), notes.end(), "ClientQuery: following server tab 2"),
            notes.end());
}

TEST_F(CqSession, OwnMovesAndConnectionChangesReadTheTabAgain) {
  start();
  readTab();
  // Clid 5 is the user, so this move changes which channel is shown, and the session must read the
  // whole tab again, beginning with whoami.
  feed("notifyclientmoved schandlerid=1 ctid=4 reasonid=0 clid=5");
  answer("whoami", {"clid=5 cid=4"});
  answer("servervariable virtualserver_name", {"virtualserver_name=Clan\\sServer"});
  answer("channelvariable cid=4 channel_name", {"cid=4 channel_name=Quiet"});
  answer("clientlist", {"clid=5 cid=4 client_nickname=Me client_type=0|clid=8 cid=4 "
                        "client_nickname=Bob client_type=0"});
  answer("channelclientlist cid=4 -voice -away", {});
  EXPECT_EQ(session->channelName(), u"Quiet");

  feed("notifyconnectstatuschange schandlerid=1 status=disconnected error=0");
  EXPECT_EQ(session->status(), cqStatus::tabNotConnected);
  EXPECT_FALSE(session->haveTab());
  // The tab has lost its server, but the session with the client lives on, since the tab may
  // connect again.
  EXPECT_FALSE(session->wantsClose());
  feed("notifyconnectstatuschange schandlerid=1 status=connection_established error=0");
  // While connecting the client may not know its own id yet.
  answer("whoami", {}, "error id=512 msg=invalid\\sclientID");
  // After the refused whoami nothing is sent at once. The next try waits for kRetryMs to pass and
  // for onTime to be called.
  EXPECT_TRUE(sent().empty());
  now += cqSession::kRetryMs;
  session->onTime(now);
  answer("whoami", {"clid=5 cid=3"});
  answer("servervariable virtualserver_name", {"virtualserver_name=S"});
  answer("channelvariable cid=3 channel_name", {"cid=3 channel_name=Raid"});
  answer("clientlist", {"clid=5 cid=3 client_nickname=Me client_type=0"});
  answer("channelclientlist cid=3 -voice -away", {});
  EXPECT_EQ(session->status(), cqStatus::ready);
  // A tab on no server at the start.
  start();
  answer("auth apikey=ABCD-EFGH", {});
  answer("clientnotifyregister schandlerid=0 event=any", {});
  answer("currentschandlerid", {"schandlerid=1"});
  answer("whoami", {}, "error id=1794 msg=not\\sconnected");
  // The refusal with id 1794 leads to the same status as a tab that drops later.
  EXPECT_EQ(session->status(), cqStatus::tabNotConnected);
}

TEST_F(CqSession, AHundredThousandClientsAnnouncedKeepTheModelBounded) {
  start();
  readTab();
  std::string entries = "notifycliententerview schandlerid=1 cfid=0 ctid=4 reasonid=0 ";
  for (int32_t clid = 100; clid < 100100; ++clid) {
    entries += "clid=" + std::to_string(clid) + " client_nickname=n" + std::to_string(clid) +
               " client_type=0";
    // An event is fed whenever a clid ends in 999: the first holds clids 100 to 999, the second
    // 1000 to 1999, and so on. The header is then written anew for the next one.
    if ((clid + 1) % 1000 == 0) {
      feed(entries);
      entries = "notifycliententerview schandlerid=1 cfid=0 ctid=4 reasonid=0 ";
    } else {
      entries += '|';
    }
  }
  // Exactly the limit: the model fills up and then turns newcomers away. It does not push out
  // earlier clients, so clid 100 is still there.
  EXPECT_EQ(session->clients().size(), cqSession::kMostClients);
  // The user and the first ones stay.
  EXPECT_EQ(session->clients().count(5), 1u);
  EXPECT_EQ(session->clients().count(100), 1u);
}

TEST_F(CqSession, SilenceAfterACommandBreaksTheSessionAndIdlenessSendsKeepAlives) {
  start();
  readTab();
  now += cqSession::kKeepAliveMs;
  session->onTime(now);
  // The keep-alive is a plain whoami. Its answer names the same client and channel, so the tab is
  // not read again and the session stays ready.
  answer("whoami", {"clid=5 cid=3"});
  EXPECT_EQ(session->status(), cqStatus::ready);
  now += cqSession::kKeepAliveMs;
  session->onTime(now);
  ASSERT_EQ(sent(), std::vector<std::string>{"whoami"});
  // Half an answer, then nothing.
  feed("clid=5");
  now += cqSession::kAnswerTimeoutMs;
  session->onTime(now);
  EXPECT_EQ(session->status(), cqStatus::broken);
  EXPECT_TRUE(session->wantsClose());
}

TEST_F(CqSession, MuteButtonsSendTheOppositeOfTheModel) {
  start();
  readTab();
  // The tab was read with client_input_muted=0, so the first press asks for 1. The event then
  // reports 1, and the second press asks for 0.
  session->toggleMic();
  answer("clientupdate client_input_muted=1", {});
  feed("notifyclientupdated schandlerid=1 clid=5 client_input_muted=1");
  session->toggleMic();
  answer("clientupdate client_input_muted=0", {});
  // The speaker has its own flag, still 0 from the reading, so what happened to the microphone
  // does not matter here.
  session->toggleSpeaker();
  answer("clientupdate client_output_muted=1", {});
  EXPECT_TRUE(session->idle());
}

}  // namespace

}  // namespace Murmurel::test

namespace Murmurel::test {

namespace {

// A client list of many lines' worth, in parts: the model takes its bound,
// the user's own client among them though the list names it last. A long
// event is not applied in part: the tab is read again. A long line before
// the greeting is done breaks the session.
TEST_F(CqSession, LongLinesAreTakenByPartsWhereAListBelongs) {
  start();
  answer("auth apikey=ABCD-EFGH", {});
  answer("clientnotifyregister schandlerid=0 event=any", {});
  answer("currentschandlerid", {"schandlerid=1"});
  answer("whoami", {"clid=5 cid=3"});
  answer("servervariable virtualserver_name", {"virtualserver_name=Clan\\sServer"});
  answer("channelvariable cid=3 channel_name", {"cid=3 channel_name=Raid"});
  // The user comes last on purpose: the 6000 before fill the model, and the session must still
  // make room for its own client.
  const std::string everybody =
      crowd(100, 6000, 4) + "|clid=5 cid=3 client_nickname=Me client_type=0";
  // Makes sure the reader really has to split the list. An entry such as clid=1000 takes 58
  // characters with its '|', so the 6000 come to about 346,000.
  ASSERT_GT(everybody.size(), 4 * Murmurel::cqLineReader::kLineLimit);
  ASSERT_EQ(sent(), std::vector<std::string>{"clientlist"});
  ASSERT_TRUE(feedThroughReader(everybody));
  feed("error id=0 msg=ok");
  ASSERT_EQ(sent(), std::vector<std::string>{"channelclientlist cid=3 -voice -away"});
  // The user is last here too, and muted only in this list, so the inputMuted check below proves
  // that the final part was read.
  ASSERT_TRUE(feedThroughReader(
      crowd(100000, 3000, 3) +
      "|clid=5 cid=3 client_nickname=Me client_type=0 client_input_muted=1"));
  feed("error id=0 msg=ok");
  EXPECT_EQ(session->status(), cqStatus::ready);
  EXPECT_EQ(session->clients().size(), cqSession::kMostClients);
  // The 6000 of the crowd and the user: the count goes on past the model's limit, and the 3000 of
  // the channel's list do not add to it.
  EXPECT_EQ(session->clientsAnnounced(), 6001u);
  ASSERT_EQ(session->clients().count(5), 1u);
  EXPECT_TRUE(session->clients().at(5).inputMuted);
  EXPECT_EQ(session->clients().at(100).nickname, u"Crowd 100");

  // This is the session's own list; emptied, it lets the comparison below see just what the long
  // event adds.
  session->notes().clear();
  ASSERT_TRUE(feedThroughReader(
      "notifycliententerview schandlerid=1 cfid=0 ctid=3 reasonid=0 " + crowd(50000, 3000, 3)));
  EXPECT_EQ(session->clients().count(50000), 0u);
  // A single whoami is the first step of a new reading, which will bring what the skipped event
  // would have told.
  EXPECT_EQ(sent(), std::vector<std::string>{"whoami"});
  EXPECT_EQ(session->notes(),
            std::vector<std::string>{
                "ClientQuery sent an event longer than 64 KiB; reading the tab again"});
  EXPECT_FALSE(session->wantsClose());

  session = std::make_unique<cqSession>("ABCD-EFGH", now);
  // The reader outlives the session it was feeding, so it is reset along with the new one.
  reader.reset();
  feed("TS3 Client");
  // The reader itself takes the long line and returns true; it is the session, with one greeting
  // line so far, that must refuse it.
  ASSERT_TRUE(feedThroughReader(crowd(1, 3000, 1)));
  EXPECT_EQ(session->status(), cqStatus::broken);
}

}  // namespace

}  // namespace Murmurel::test
