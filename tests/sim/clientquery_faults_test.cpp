// The ClientQuery simulator's faults on demand, seen from a client: writes
// cut into pieces (anywhere, between \n and \r, inside a UTF-8 sequence),
// events between an answer's data and its error line, a dropped
// connection, a stall in the middle of an answer, and listeners that are
// not ClientQuery.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/clientquery_fixture.h"

namespace Murmurel::test {
namespace {

using Lines = std::vector<std::string>;
using split = sim::clientQueryServer::splitKind;
// Has no line end, so it equals a line from takeLines(); searches in the raw bytes add \n\r.
const std::string kOk = "error id=0 msg=ok";

// The names become sequences of two and three bytes in UTF-8 (C3 A9, E2 82 AC, C3 B6), which gives
// the split inside UTF-8 places to cut.
const char kNamesOutsideAscii[] =
    "server \"Caf\\xe9 \\x80\"\n"
    "join 7 \"J\\xf6rg\" channel 1\n";

// What the answer to a clientlist is, unsplit.
std::string wholeAnswer(sim::clientQueryServer& server, std::vector<std::string>* chunks) {
  // Each call uses a new connection and forgets the login's bytes and reads, so the results of two
  // calls can be compared byte for byte. Waiting for the second command's error line makes sure
  // that both answers are complete.
  cqTestClient client;
  EXPECT_TRUE(client.connect(server.port()));
  client.logIn(kTestKey);
  client.raw.clear();
  client.chunks.clear();
  client.send("clientlist\nservervariable virtualserver_name\n");
  EXPECT_TRUE(client.readUntil("virtualserver_name=Caf\xc3\xa9\\s\xe2\x82\xac\n\r" + kOk + "\n\r"));
  if (chunks != nullptr) *chunks = client.chunks;
  return client.raw;
}

TEST_F(ClientQuerySim, SplitWritesArriveInPiecesWithTheSameBytes) {
  load(kNamesOutsideAscii);
  // Has to be taken before the first splitWrites(), as it is the measure for every mode.
  const std::string whole = wholeAnswer(server, nullptr);
  // The pause gives the client time to read one piece before the next is written; TCP itself keeps
  // no borders between writes.
  server.setPiecePause(15);

  struct splitCase {
    const char* name;
    split kind;
    std::size_t bytes;
    // Whether a read ended just before the next byte: what the mode cuts.
    bool (*cutHere)(const std::string& before, const std::string& after);
  };
  const splitCase cases[] = {
      {"every 40 bytes", split::bytes, 40,
       [](const std::string& before, const std::string&) { return before.size() % 40 == 0; }},
      {"between LF and CR", split::lineEnds, 1,
       [](const std::string& before, const std::string& after) {
         return before.back() == '\n' && after.front() == '\r';
       }},
      {"inside UTF-8", split::insideUtf8, 1,
       [](const std::string& before, const std::string& after) {
         // A lead byte has its top two bits set and a continuation byte has 10 there: C3 & C0 =
         // C0, then A9 & C0 = 80.
         return (static_cast<unsigned char>(before.back()) & 0xC0) == 0xC0 &&
                (static_cast<unsigned char>(after.front()) & 0xC0) == 0x80;
       }},
  };
  for (const splitCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.splitWrites(c.kind, c.bytes);
    std::vector<std::string> chunks;
    EXPECT_EQ(wholeAnswer(server, &chunks), whole);
    // A loaded machine may join pieces, never cut them elsewhere; most
    // still arrive alone.
    std::string before;
    int cuts = 0;
    // Looks at the border between each read and the next, so the end of the last read is no cut.
    // Writing i + 1 < size also keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
      before += chunks[i];
      cuts += c.cutHere(before, chunks[i + 1]) ? 1 : 0;
    }
    EXPECT_GE(cuts, 2) << chunks.size() << " reads";
  }
}

TEST_F(ClientQuerySim, HeldErrorLinesLetThePollsEventsComeBetween) {
  load("at 1 join 8 Bob channel 1\n");
  cqTestClient client;
  connectAndLogIn(client);
  // Turned on only after the login, whose ask() calls wait for error lines.
  server.holdErrorLines(true);
  client.send("whoami\nclientlist\n");
  settle(server, client);
  // The data came, the error line waits; so does the next answer, in order.
  EXPECT_EQ(client.takeLines(), Lines{"clid=1 cid=1"});
  Lines lines = poll(client);
  // The poll brings the join first, then the held error line of whoami, then the whole answer to
  // clientlist. The event thus falls between "clid=1 cid=1" and its error line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=8 ", 0), 0u);
  EXPECT_EQ(lines[1], kOk);
  EXPECT_EQ(lines[2].rfind("clid=1 cid=1 client_database_id=101 client_nickname=Me", 0), 0u);
  EXPECT_EQ(lines[3], kOk);
}

TEST_F(ClientQuerySim, ADroppedConnectionClosesAndTheNextOneIsServed) {
  // The ClientQuery switch and the drop every query face knows.
  for (const char* drop : {"at 1 cq drop\n", "at 1 drop\n"}) {
    SCOPED_TRACE(drop);
    load(drop);
    cqTestClient client;
    connectAndLogIn(client);
    server.advancePoll();
    // read() returns true after 50 ms of quiet and false once the peer has closed, so the loop
    // runs until the close is seen.
    while (client.read(50)) {
    }
    EXPECT_TRUE(client.closed);
  }
  cqTestClient next;
  connectAndLogIn(next);
  server.dropConnections();
  while (next.read(50)) {
  }
  EXPECT_TRUE(next.closed);
}

TEST_F(ClientQuerySim, AStallStopsInTheMiddleOfAnAnswerUntilResumed) {
  cqTestClient client;
  connectAndLogIn(client);
  // The count starts here and leaves out what the login wrote, so exactly 20 bytes of the next
  // answer arrive.
  server.stallAfter(20);
  client.send("clientlist -voice\n");
  client.read(100);
  EXPECT_EQ(client.raw.size(), 20u);
  // A stalled server still has bytes to write, which is why this test reads with time limits and
  // not through settle().
  EXPECT_FALSE(server.quiescent());
  client.send("whoami\n");
  client.read(50);
  EXPECT_EQ(client.raw.size(), 20u) << "wrote while stalled";
  server.resumeWrites();
  ASSERT_TRUE(client.readUntil("clid=1 cid=1\n\r" + kOk + "\n\r"));
  Lines lines = client.takeLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("clid=1 cid=1 client_database_id=101 ", 0), 0u);
}

TEST_F(ClientQuerySim, AStallFromTheScenarioCutsTheGreeting) {
  // "TS3 Client" is 10 characters and \n is the 11th, so the greeting stops between the \n and the
  // \r of its first line. The stall is set before connecting because the greeting is sent without
  // being asked for.
  load("cq stall 11\nat 1 cq stall off\n");
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  client.read(100);
  EXPECT_EQ(client.raw, "TS3 Client\n");
  server.advancePoll();
  EXPECT_TRUE(client.readUntil("selected schandlerid=1\n\r"));
}

TEST_F(ClientQuerySim, AnHttpListenerAnswersAndCloses) {
  load("cq listener http\n");
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  while (client.read(50)) {
  }
  EXPECT_TRUE(client.closed);
  // Checked on the raw bytes, because takeLines() splits at \n\r and HTTP ends its lines with
  // \r\n.
  EXPECT_EQ(client.raw.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << client.raw;
}

TEST_F(ClientQuerySim, ASilentListenerNeverSpeaks) {
  server.setListener(sim::clientQueryServer::listenerKind::silent);
  cqTestClient client;
  ASSERT_TRUE(client.connect(server.port()));
  client.send("whoami\n");
  // True means that the time passed in quiet with the connection still open.
  EXPECT_TRUE(client.read(150));
  EXPECT_TRUE(client.raw.empty());
  EXPECT_FALSE(client.closed);
}

TEST_F(ClientQuerySim, ScenarioLinesSetTheKeyTheRefusalAndTheGreeting) {
  // The lines without "at" hold from the load on, so the first login already needs the new key.
  // Poll 1 then turns the refusal on, and poll 2 changes the greeting for later connections.
  load("cq key SCEN-ARIO-KEY0-0000\ncq greeting new\nat 1 cq refuse on\nat 2 cq greeting old\n");
  cqTestClient first;
  ASSERT_TRUE(first.connect(server.port()));
  first.logIn("SCEN-ARIO-KEY0-0000");
  server.advancePoll();
  cqTestClient refused;
  ASSERT_TRUE(refused.connect(server.port()));
  ASSERT_TRUE(refused.readUntil("selected schandlerid="));
  refused.takeLines();
  // The same key logged the first client in, so the error comes from the refusal and not from a
  // wrong key.
  EXPECT_EQ(refused.ask("auth apikey=SCEN-ARIO-KEY0-0000"), Lines{"error id=1538 msg=invalid\\sparameter"});
  server.advancePoll();
  cqTestClient old;
  ASSERT_TRUE(old.connect(server.port()));
  ASSERT_TRUE(old.readUntil("selected schandlerid="));
  EXPECT_EQ(old.takeLines().size(), 3u);
}

}  // namespace
}  // namespace Murmurel::test
