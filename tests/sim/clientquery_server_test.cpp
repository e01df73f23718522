// The ClientQuery simulator over real loopback sockets, as a client meets
// it: the greeting and its line ends, the key gate, the commands and their
// answers with escapes and UTF-8, several tabs, clientupdate changing the
// world, and the simulator's own bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/clientquery_fixture.h"

namespace Murmurel::test {
namespace {

using Lines = std::vector<std::string>;
// Talks to a server running in the test's own process and compares its answers line by line. A
// test loads its scenario before it connects, because loading drops the connections; then it logs
// in, sends commands through ask and moves scenario time with poll or advancePoll. A successful
// answer ends with the line below, after its data line if it has one, while a refused command is
// answered by its error line alone. Comparing the whole answer therefore also shows that no data
// came with an error. Some tests look past the socket as well, at the server's world and its
// record of client updates.
const std::string kOk = "error id=0 msg=ok";

TEST_F(ClientQuerySim, GreetsWithFourLinesEndingInLfCr) {
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(client.readUntil("selected schandlerid=1\n\r"));
  // Compares the raw bytes, because takeLines would strip the very line ends this test is about.
  EXPECT_EQ(client.raw,
            "TS3 Client\n\r"
            "Welcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list of commands "
            "and \"help <command>\" for information on a specific command.\n\r"
            "Use the \"auth\" command to authenticate yourself. See \"help auth\" for details.\n\r"
            "selected schandlerid=1\n\r");
}

TEST_F(ClientQuerySim, TheOldGreetingHasThreeLinesAndNoKeyGate) {
  server.useOldGreeting(true);
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(client.readUntil("selected schandlerid=1\n\r"));
  EXPECT_EQ(client.takeLines().size(), 3u);
  // No logIn here: its auth has to be answered with ok, and with the old greeting auth is an
  // unknown command.
  EXPECT_EQ(client.ask("whoami"), (Lines{"clid=1 cid=1", kOk}));
  EXPECT_EQ(client.ask("auth apikey=ABCD").back(), "error id=256 msg=command\\snot\\sfound");
}

TEST_F(ClientQuerySim, TheKeyGateHoldsUntilTheRightKey) {
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(client.readUntil("selected schandlerid="));
  client.takeLines();
  const std::string gated = "error id=1796 msg=currently\\snot\\spossible";
  for (const char* command : {"whoami", "clientlist -voice", "clientnotifyregister schandlerid=0 event=any",
                              "clientupdate client_input_muted=1"}) {
    EXPECT_EQ(client.ask(command), Lines{gated}) << command;
  }
  // A wrong or missing key gets its own error instead of the gate's, so auth itself passes the
  // gate. The whoami after it shows that failed tries leave the gate shut.
  EXPECT_EQ(client.ask("auth apikey=WRONG-KEY0-0000-0000"), Lines{"error id=1538 msg=invalid\\sparameter"});
  EXPECT_EQ(client.ask("auth"), Lines{"error id=1538 msg=invalid\\sparameter"});
  EXPECT_EQ(client.ask("whoami"), Lines{gated});
  EXPECT_EQ(client.ask(std::string("auth apikey=") + kTestKey), Lines{kOk});
  EXPECT_EQ(client.ask("whoami"), (Lines{"clid=1 cid=1", kOk}));
  // The world stayed as it was while gated.
  EXPECT_EQ(server.world().user()->flags, 0);
}

TEST_F(ClientQuerySim, ARefusedKeyIsRefusedEvenWhenRight) {
  server.refuseKeys(true);
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  ASSERT_TRUE(client.readUntil("selected schandlerid="));
  client.takeLines();
  // The answer is the same as for a wrong key, so a client can't tell the two apart.
  EXPECT_EQ(client.ask(std::string("auth apikey=") + kTestKey).back(),
            "error id=1538 msg=invalid\\sparameter");
}

TEST_F(ClientQuerySim, CommandsAcceptEveryLineEnd) {
  cqTestClient client;
  connectAndLogIn(client);
  // The second line end leaves a \r in front of the third command, which must not become part of
  // its name. The expected text is one unbroken run, so an extra answer for an empty line would
  // fail too.
  client.send("whoami\r\nwhoami\n\rwhoami\n");
  ASSERT_TRUE(client.readUntil("clid=1 cid=1\n\r" + kOk + "\n\rclid=1 cid=1\n\r" + kOk +
                               "\n\rclid=1 cid=1\n\r" + kOk + "\n\r"));
}

TEST_F(ClientQuerySim, AnswersCarryEscapesBareKeysAndUtf8) {
  // The doubled backslashes reach the scenario as escapes of its own, so \xe9 is decoded there and
  // not by the C++ compiler. Flags 0x18 are away (0x08) and input muted (0x10), which the two
  // lists below show as client_away=1 and client_input_muted=1.
  load("server \"Caf\\xe9 | Bar/Pub\\\\\"\n"
       "channel 2 \"R\\x80\\x81 x\" parent 1\n"
       "user 5 \"Zo\\xeb\" channel 2\n"
       "join 7 \"A\\x09B\" channel 2 flags 0x18\n");
  cqTestClient client;
  connectAndLogIn(client);
  // The byte 0xe9 comes out as the UTF-8 pair c3 a9; space, bar, slash and backslash become \s,
  // \p, \/ and a doubled backslash.
  EXPECT_EQ(client.ask("servervariable virtualserver_name"),
            (Lines{"virtualserver_name=Caf\xc3\xa9\\s\\p\\sBar\\/Pub\\\\", kOk}));
  EXPECT_EQ(client.ask("whoami"), (Lines{"clid=5 cid=2", kOk}));
  // Windows-1252: 0x80 is the euro sign, 0x81 (undefined) keeps its value.
  EXPECT_EQ(client.ask("channelvariable cid=2 channel_name"),
            (Lines{"cid=2 channel_name=R\xe2\x82\xac\xc2\x81\\sx", kOk}));
  Lines list = client.ask("channelclientlist cid=2 -away");
  ASSERT_EQ(list.size(), 2u);
  // An empty away message is a bare key without '=', directly before the bar or the end of the
  // line.
  EXPECT_EQ(list[0],
            "clid=5 cid=2 client_database_id=105 client_nickname=Zo\xc3\xab client_type=0 client_away=0 "
            "client_away_message|clid=7 cid=2 client_database_id=107 client_nickname=A\\tB "
            "client_type=0 client_away=1 client_away_message");
  Lines voice = client.ask("clientlist -voice -uid");
  ASSERT_EQ(voice.size(), 2u);
  // Looks for a stretch of the line only, since the list holds other clients and fields besides.
  EXPECT_NE(voice[0].find("clid=7 cid=2 client_database_id=107 client_nickname=A\\tB client_type=0 "
                          "client_unique_identifier=simUid7Xw= client_flag_talking=0 client_input_muted=1 "
                          "client_output_muted=0"),
            std::string::npos)
      << voice[0];
}

TEST_F(ClientQuerySim, ErrorsOfTheProtocol) {
  // Logging in still works on a disconnected tab; it is commands about the server, such as whoami,
  // that fail with 1794.
  load("state disconnected\n");
  cqTestClient client;
  connectAndLogIn(client);
  struct errorCase {
    const char* command;
    const char* error;
  };
  // An unknown tab number (1799) is told apart from a value that is no number (1538).
  const errorCase cases[] = {
      {"whoami", "error id=1794 msg=not\\sconnected"},
      {"clientlist", "error id=1794 msg=not\\sconnected"},
      {"no_such_command", "error id=256 msg=command\\snot\\sfound"},
      {"use schandlerid=7", "error id=1799 msg=invalid\\sserverconnectionhandlerID"},
      {"use schandlerid=x", "error id=1538 msg=invalid\\sparameter"},
      {"clientnotifyregister event=any", "error id=1538 msg=invalid\\sparameter"},
  };
  for (const errorCase& c : cases) EXPECT_EQ(client.ask(c.command), Lines{c.error}) << c.command;
  // The failed use commands above have left the selection on tab 1.
  EXPECT_EQ(client.ask("currentschandlerid"), (Lines{"schandlerid=1", kOk}));
}

TEST_F(ClientQuerySim, ChannelAndClientErrorsWhileConnected) {
  cqTestClient client;
  connectAndLogIn(client);
  EXPECT_EQ(client.ask("channelvariable cid=9 channel_name"), Lines{"error id=768 msg=invalid\\schannelID"});
  EXPECT_EQ(client.ask("channelclientlist cid=9"), Lines{"error id=768 msg=invalid\\schannelID"});
  EXPECT_EQ(client.ask("clientvariable clid=9 client_nickname"), Lines{"error id=512 msg=invalid\\sclientID"});
  // The answer puts the clid first, then the variables in the order asked.
  EXPECT_EQ(client.ask("clientvariable clid=1 client_nickname client_input_muted"),
            (Lines{"clid=1 client_nickname=Me client_input_muted=0", kOk}));
}

TEST_F(ClientQuerySim, TabsAreListedSelectedAndFollowed) {
  load("tab open 2 \"Second Server\"\ntab open 3 Third\ntab state 3 disconnected\ntab view 2\n");
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  // A new connection starts on the tab the user looks at.
  ASSERT_TRUE(client.readUntil("selected schandlerid=2\n\r"));
  client.logIn(kTestKey);
  EXPECT_EQ(client.ask("serverconnectionhandlerlist"),
            (Lines{"schandlerid=1|schandlerid=2|schandlerid=3", kOk}));
  EXPECT_EQ(client.ask("currentschandlerid"), (Lines{"schandlerid=2", kOk}));
  EXPECT_EQ(client.ask("servervariable virtualserver_name"),
            (Lines{"virtualserver_name=Second\\sServer", kOk}));
  // A disconnected tab can be selected; only the question about its server fails.
  EXPECT_EQ(client.ask("use schandlerid=3"), (Lines{"selected schandlerid=3", kOk}));
  EXPECT_EQ(client.ask("whoami"), Lines{"error id=1794 msg=not\\sconnected"});
  // The tab may also be given as a bare number, without the key.
  EXPECT_EQ(client.ask("use 1"), (Lines{"selected schandlerid=1", kOk}));
  EXPECT_EQ(client.ask("servervariable virtualserver_name"),
            (Lines{"virtualserver_name=Murmurel\\sTest\\sServer", kOk}));
}

TEST_F(ClientQuerySim, AClosedTabAnswersAsGone) {
  load("tab open 2 Second\nat 1 tab close 2\n");
  cqTestClient client;
  connectAndLogIn(client);
  EXPECT_EQ(client.ask("use schandlerid=2"), (Lines{"selected schandlerid=2", kOk}));
  poll(client);
  // The connection stays on the tab it had selected, and a tab that is gone answers 1799, unlike a
  // disconnected one with 1794.
  EXPECT_EQ(client.ask("whoami"), Lines{"error id=1799 msg=invalid\\sserverconnectionhandlerID"});
  EXPECT_EQ(client.ask("serverconnectionhandlerlist"), (Lines{"schandlerid=1", kOk}));
}

TEST_F(ClientQuerySim, ClientUpdateChangesTheUserAndComesBackAsAnEvent) {
  cqTestClient client;
  connectAndLogIn(client);
  cqTestClient other;
  connectAndLogIn(other);
  // Taking the first line checks that the ok comes ahead of the event the command causes.
  EXPECT_EQ(client.ask("clientupdate client_input_muted=1 client_away=1 client_away_message=brb\\sx").front(),
            kOk);
  // Input muted 0x10 and away 0x08 make 0x18.
  EXPECT_EQ(server.world().user()->flags, 0x18);
  settle(server, client);
  // The event carries the two changed flags but not the away message. It comes without a poll, and
  // the second client gets it as well.
  const std::string event = "notifyclientupdated schandlerid=1 clid=1 client_input_muted=1 client_away=1";
  EXPECT_EQ(client.takeLines(), Lines{event});
  ASSERT_TRUE(other.readUntil(event));
  EXPECT_EQ(client.ask("clientupdate client_output_muted=1"), Lines{kOk});
  // The event of the previous command followed its ok, so ask collects it here, ahead of this
  // command's own answer.
  EXPECT_EQ(client.ask("clientupdate client_input_muted=0").front(),
            "notifyclientupdated schandlerid=1 clid=1 client_output_muted=1");
  // From 0x18, output muted adds 0x20 to make 0x38, and clearing input muted takes 0x10 away,
  // leaving 0x28.
  EXPECT_EQ(server.world().user()->flags, 0x28);
  // The record keeps the order of the commands, adds the tab and leaves values escaped as they
  // were sent.
  EXPECT_EQ(server.clientUpdates(),
            (Lines{"clientupdate schandlerid=1 client_input_muted=1 client_away=1 client_away_message=brb\\sx",
                   "clientupdate schandlerid=1 client_output_muted=1",
                   "clientupdate schandlerid=1 client_input_muted=0"}));
  // A name with escapes, decoded and kept as the world keeps names.
  EXPECT_EQ(client.ask("clientupdate client_nickname=J\xc3\xb6rg\\s\\p\\/").back(), kOk);
  // The two UTF-8 bytes c3 b6 are the single byte f6 in Windows-1252.
  EXPECT_EQ(server.world().user()->name, "J\xf6rg |/");
  // A flag value other than 0 or 1 and an unknown key get the same error. The last line is
  // compared because events may come before it.
  for (const char* bad : {"clientupdate client_input_muted=2", "clientupdate client_flying=1"}) {
    EXPECT_EQ(client.ask(bad).back(), "error id=1538 msg=invalid\\sparameter") << bad;
  }
}

TEST_F(ClientQuerySim, ALineOverTheLimitClosesTheConnectionUnanswered) {
  cqTestClient client;
  connectAndLogIn(client);
  client.send("whoami " + std::string(sim::kMaxCommandLine + 10, 'x') + "\n");
  // A quiet spell returns true, so this loop ends only when the server closes the connection.
  while (client.read(50)) {
  }
  EXPECT_TRUE(client.closed);
  // The login's lines were already taken out of raw, so an error line found here could only be an
  // answer to the long line.
  EXPECT_EQ(client.raw.find("error"), std::string::npos);
  // The next connection is served again.
  cqTestClient next;
  connectAndLogIn(next);
}

TEST_F(ClientQuerySim, ConnectionsAreBounded) {
  std::vector<cqTestClient> clients(9);
  // The connection over the limit still connects; it shows as refused only when reading finds it
  // closed without a greeting.
  for (cqTestClient& c : clients) ASSERT_TRUE(c.connect(server.port()));
  int greeted = 0;
  int closed = 0;
  for (cqTestClient& c : clients) {
    greeted += c.readUntil("selected schandlerid=") ? 1 : 0;
    closed += c.closed ? 1 : 0;
  }
  EXPECT_EQ(greeted, 8);
  EXPECT_EQ(closed, 1);
}

TEST_F(ClientQuerySim, QuitAnswersAndCloses) {
  cqTestClient client;
  connectAndLogIn(client);
  client.send("quit\n");
  while (client.read(50)) {
  }
  // The ok has to arrive before the close, and nothing else with it.
  EXPECT_EQ(client.takeLines(), Lines{kOk});
  EXPECT_TRUE(client.closed);
}

TEST_F(ClientQuerySim, AClientNotRunningClosesEveryConnection) {
  load("at 1 state notrunning\nat 2 state connected\n");
  cqTestClient client;
  connectAndLogIn(client);
  server.advancePoll();
  while (client.read(50)) {
  }
  EXPECT_TRUE(client.closed);
  cqTestClient refused;
  // Connecting still succeeds while the client is not running; the server then closes the socket
  // without a greeting, so readUntil gives up at once instead of waiting its two seconds.
  ASSERT_TRUE(refused.connect(server.port()));
  EXPECT_FALSE(refused.readUntil("TS3"));
  EXPECT_TRUE(refused.closed);
  // The second poll brings the state back to connected, and a new connection can log in again.
  server.advancePoll();
  cqTestClient back;
  connectAndLogIn(back);
}

}  // namespace
}  // namespace Murmurel::test
