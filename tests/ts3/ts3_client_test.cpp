// The ClientQuery client over real loopback sockets, against a peer this
// test scripts byte by byte: nothing listening, a peer that is no
// ClientQuery, a whole session written one byte at a time (the mute
// button's command seen by the peer), and a line past the limit.
#include "teamspeak/clients/ts3/ts3_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

using Murmurel::ts3Client;

// One side of a loopback connection the test speaks through.
class Peer {
 public:
  // Port 0 lets the system pick a free port, which port() then reports, so tests running side by
  // side do not fight over a fixed number.
  Peer() {
    std::string error;
    listener_ = platform::Socket::ListenLoopback(0, error);
  }
  uint16_t port() const { return listener_.LocalPort(); }
  platform::Socket& listener() { return listener_; }

  // Waits (at most 5 s) for the client to connect.
  bool accept() {
    // 500 rounds of at most 10 ms each make up the 5 s. A second call takes the client's next
    // connection in place of the former one, which is how the tests below see a reconnect;
    // received_ is not cleared between the two.
    for (int i = 0; i < 500; ++i) {
      connection_ = listener_.Accept();
      if (connection_.IsValid()) return true;
      platform::PollRequest request;
      request.socket = &listener_;
      request.wantRead = true;
      platform::PollSockets(&request, 1, 10);
    }
    return false;
  }
  // Writes in pieces of `piece` bytes.
  void send(const std::string& text, std::size_t piece = 1 << 20) {
    // `at` moves only by what the socket really took, so a short write goes on from the first
    // unsent byte. With the default piece of 1 MiB each text in these tests is offered whole; with
    // 1, every byte is a Send of its own.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = std::min(piece, text.size() - at);
      const long sent = connection_.Send(text.data() + at, size);
      // A client that has already dropped the connection, as after an overlong line, ends the
      // write quietly; the test's next expectation tells what happened.
      if (sent < 0) return;
      // Nothing taken means there is no room just now: wait up to 100 ms for some, then offer the
      // same bytes again, since adding 0 leaves `at` where it was.
      if (sent == 0) {
        platform::PollRequest request;
        request.socket = &connection_;
        request.wantWrite = true;
        platform::PollSockets(&request, 1, 100);
      }
      at += static_cast<std::size_t>(sent);
    }
  }
  // The next command line the client sent (at most 5 s), "" on none.
  std::string command() {
    // One Receive may bring half a line or several, so bytes gather in received_ and one line is
    // cut off per call. A line already there is returned without touching the socket.
    for (int i = 0; i < 500; ++i) {
      const std::size_t end = received_.find('\n');
      if (end != std::string::npos) {
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const long got = connection_.Receive(buffer, sizeof buffer);
      if (got > 0) {
        received_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // These two results end the wait at once, while other negative ones poll and try again. As 5
      // s of silence also gives "", an expected "" alone does not prove that the client hung up; a
      // following accept() does.
      if (got == 0 || got == -2) return "";
      platform::PollRequest request;
      request.socket = &connection_;
      request.wantRead = true;
      platform::PollSockets(&request, 1, 10);
    }
    return "";
  }
  void close() { connection_.Close(); }

 private:
  platform::Socket listener_;
  platform::Socket connection_;
  // Bytes read but not yet returned by command(). The rest behind a '\n' stays here for the next
  // call.
  std::string received_;
};

// Lines the client logs, possibly from its own thread, while the test reads them. copy() hands out
// a copy made under the lock, so expectations run without holding it.
struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

// Builds a client whose log callback keeps a reference to `log`: declare the Log before the
// client, so that it is destroyed after it. The key is captured by value because the callback is
// still called after this function has returned.
std::unique_ptr<ts3Client> clientOn(uint16_t port, Log& log, const std::string& key = "ABCD-1234") {
  ts3Client::options options;
  options.port = port;
  options.key = [key] { return key; };
  options.log = [&log](const std::string& line) {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.lines.push_back(line);
  };
  return std::make_unique<ts3Client>(std::move(options));
}

// Takes one pass as the page would, beginPass() and then fill() with a default request. The text
// is copied into a string of its own because the snapshot ends with this function.
std::u16string textOf(ts3Client& client) {
  Murmurel::voiceSnapshot snapshot;
  snapshot.beginPass();
  client.fill(Murmurel::voiceRequest{}, snapshot);
  return std::u16string(snapshot.connection.text());
}

// What the peer sends before any command. Its first line, "TS3 Client", is what the client knows
// ClientQuery by, and the lines end in "\n\r", not "\r\n".
const std::string kGreeting =
    "TS3 Client\n\rWelcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list "
    "of commands.\n\rUse the \"auth\" command to authenticate yourself.\n\rselected "
    "schandlerid=1\n\r";

TEST(Ts3Client, NothingListeningIsTsNotRunningAndThePauseGrows) {
  const ReservedPort nobody;
  const uint16_t port = nobody.port();
  Log log;
  auto client = clientOn(port, log);
  ASSERT_TRUE(client->settleForTesting(5000));
  EXPECT_EQ(textOf(*client), u"TS Not Running");
  EXPECT_FALSE(client->answers());
  // A lower bound and not an exact pause, so that one more failed attempt before this line does
  // not break the test.
  EXPECT_GE(client->backoffForTesting(), 2000u);
  const std::vector<std::string> lines = log.copy();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ClientQuery: nothing answers on 127.0.0.1:" + std::to_string(port));
}

TEST(Ts3Client, AnHttpServerOnThePortIsTsNotRunning) {
  Peer peer;
  Log log;
  auto client = clientOn(peer.port(), log);
  ASSERT_TRUE(peer.accept());
  peer.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(client->settleForTesting(5000));
  EXPECT_EQ(textOf(*client), u"TS Not Running");
  EXPECT_FALSE(client->answers());
  const std::vector<std::string> lines = log.copy();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "the peer is not ClientQuery (its first line is not \"TS3 Client\")"),
            lines.end());
}

TEST(Ts3Client, ASessionWrittenByteByByteGivesThePageAndTheMuteReachesThePeer) {
  Peer peer;
  Log log;
  auto client = clientOn(peer.port(), log);
  ASSERT_TRUE(peer.accept());
  // Pieces of one byte let the client meet a line cut at any point, even between the '\n' and the
  // '\r' that end it.
  peer.send(kGreeting, 1);
  // Reads the command before replying, so the calls below also fix the order in which the client
  // must ask. The data, if there is any, comes first and the "error id=0" line closes the reply.
  auto answer = [&](const std::string& expected, const std::string& data) {
    EXPECT_EQ(peer.command(), expected);
    peer.send(data + "error id=0 msg=ok\n\r", 1);
  };
  answer("auth apikey=ABCD-1234", "");
  answer("clientnotifyregister schandlerid=0 event=any", "");
  answer("currentschandlerid", "schandlerid=1\n\r");
  // The ids given here come back later: cid=3 in the two channel commands below, and clid=5 as the
  // client itself in the notification after the mute.
  answer("whoami", "clid=5 cid=3\n\r");
  // "\\s" in the source is \s on the wire, the protocol's escape for a space, so the page must
  // read "Clan Server".
  answer("servervariable virtualserver_name", "virtualserver_name=Clan\\sServer\n\r");
  answer("channelvariable cid=3 channel_name", "cid=3 channel_name=R\xC3\xA4id\n\r");
  answer("clientlist",
         "clid=5 cid=3 client_nickname=Me client_type=0|clid=7 cid=3 client_nickname=J\xC3\xB6rg "
         "client_type=0\n\r");
  // '|' separates the entries. Only clid=7 has client_flag_talking=1, so exactly one speaker is
  // expected although both clients count in the roster.
  answer("channelclientlist cid=3 -voice -away",
         "clid=5 cid=3 client_nickname=Me client_type=0 client_flag_talking=0|clid=7 cid=3 "
         "client_nickname=J\xC3\xB6rg client_type=0 client_flag_talking=1\n\r");
  ASSERT_TRUE(client->settleForTesting(5000));
  EXPECT_TRUE(client->answers());

  Murmurel::voiceSnapshot snapshot;
  snapshot.beginPass();
  Murmurel::voiceRequest request;
  request.serverRoster = true;
  client->fill(request, snapshot);
  EXPECT_TRUE(snapshot.connected);
  EXPECT_EQ(snapshot.serverName, u"Clan Server");
  EXPECT_EQ(snapshot.channelName, u"R\u00e4id");
  EXPECT_EQ(snapshot.ownName, u"Me");
  ASSERT_EQ(snapshot.speakers.size(), 1u);
  EXPECT_EQ(snapshot.speakers[0], u"J\u00f6rg");
  EXPECT_EQ(snapshot.channelRoster.count(), 2u);
  EXPECT_EQ(snapshot.serverRoster.count(), 2u);

  // Nothing so far has said that the microphone is muted, so the toggle must ask for 1.
  client->toggleMic();
  EXPECT_EQ(peer.command(), "clientupdate client_input_muted=1");
  // The reply and the notification go out in one write, so the client has to split them itself.
  peer.send(
      "error id=0 msg=ok\n\rnotifyclientupdated schandlerid=1 clid=5 client_input_muted=1\n\r");
  ASSERT_TRUE(client->settleForTesting(5000));
  snapshot.beginPass();
  client->fill(request, snapshot);
  EXPECT_TRUE(snapshot.micMuted);

  // Only the start of the key is searched for, so a log line with a shortened key fails as well.
  for (const std::string& line : log.copy()) {
    EXPECT_EQ(line.find("ABCD"), std::string::npos) << line;
  }
  const std::vector<std::string> lines = log.copy();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ClientQuery authenticated"), lines.end());
}

TEST(Ts3Client, ALineOverTheLimitResetsTheConnection) {
  // A plain line, and a list whose one entry is past the limit (a list of
  // short entries may be longer: the large server test).
  for (const std::string& line :
       {std::string(70 * 1024, 'x'), "clid=1|clid=2 client_nickname=" + std::string(70 * 1024, 'n')}) {
    Peer peer;
    Log log;
    auto client = clientOn(peer.port(), log);
    ASSERT_TRUE(peer.accept());
    // 70 * 1024 is 71,680 bytes, past the 65,536 of 64 KiB, and no line end follows: the client
    // must give up on a line that is still unfinished. In the second text "clid=1" is a complete
    // short entry and only the one after '|' is too long.
    peer.send("TS3 Client\n\r" + line);
    // The client drops the connection and comes again after its pause.
    EXPECT_EQ(peer.command(), "");
    ASSERT_TRUE(peer.accept());
    const std::vector<std::string> lines = log.copy();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ClientQuery sent a line longer than 64 KiB; reconnecting"),
              lines.end());
  }
}

// A client that reads its tab and then breaks the protocol, session after
// session: each fault waits the growing pause, never the shortest again.
TEST(Ts3Client, FaultAfterFaultOnAReadTabThePauseGrows) {
  Peer peer;
  ts3Client::options options;
  options.port = peer.port();
  options.key = [] { return std::string("ABCD-1234"); };
  // A short first pause keeps the test quick and makes the doubling easy to follow: 100, 200, 400.
  options.firstPauseMs = 100;
  ts3Client client(std::move(options));
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(peer.accept());
    peer.send(kGreeting);
    auto answer = [&](const std::string& expected, const std::string& data) {
      EXPECT_EQ(peer.command(), expected);
      peer.send(data + "error id=0 msg=ok\n\r");
    };
    answer("auth apikey=ABCD-1234", "");
    answer("clientnotifyregister schandlerid=0 event=any", "");
    answer("currentschandlerid", "schandlerid=1\n\r");
    answer("whoami", "clid=5 cid=3\n\r");
    answer("servervariable virtualserver_name", "virtualserver_name=Clan\\sServer\n\r");
    answer("channelvariable cid=3 channel_name", "cid=3 channel_name=Raid\n\r");
    answer("clientlist", "clid=5 cid=3 client_nickname=Me client_type=0\n\r");
    answer("channelclientlist cid=3 -voice -away",
           "clid=5 cid=3 client_nickname=Me client_type=0 client_flag_talking=0\n\r");
    ASSERT_TRUE(client.settleForTesting(5000));
    // Makes sure the tab was read in full before the fault, the moment at which a client could be
    // tempted to start again from its shortest pause.
    ASSERT_EQ(textOf(client), u"Connected");
    peer.send(std::string(70 * 1024, 'x'));
  }
  // Back after 100 ms, then 200 ms; the next fault would wait 400.
  ASSERT_TRUE(peer.accept());
  // Nothing is sent on this third connection, so the pause comes from the two faults alone.
  EXPECT_EQ(client.backoffForTesting(), 400u);
}

TEST(Ts3Client, ARefusedKeySaysSoAndIsNotSentAgain) {
  Peer peer;
  Log log;
  auto client = clientOn(peer.port(), log, "WRONG");
  ASSERT_TRUE(peer.accept());
  peer.send(kGreeting);
  EXPECT_EQ(peer.command(), "auth apikey=WRONG");
  peer.send("error id=1538 msg=invalid\\sparameter\n\r");
  EXPECT_EQ(peer.command(), "");
  ASSERT_TRUE(client->settleForTesting(5000));
  EXPECT_EQ(textOf(*client), u"ClientQuery key refused");
  // A refused key still counts as an answer, unlike the HTTP peer above: ClientQuery is there, it
  // only turned the key down.
  EXPECT_TRUE(client->answers());
  // The next attempt reads the greeting and sends nothing.
  ASSERT_TRUE(peer.accept());
  peer.send(kGreeting);
  EXPECT_EQ(peer.command(), "");
  const std::vector<std::string> lines = log.copy();
  // Two sessions were greeted but only the first sent the key, so the refusal is logged once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ClientQuery refused the key (error id 1538)"),
            1);
}

// Refused its thread, the client follows nothing, says why once on the
// page and in the log, never connects, and its buttons and end are safe.
TEST(Ts3Client, RefusedItsThreadItSaysSoAndNeverConnects) {
  Peer peer;
  Log log;
  std::unique_ptr<ts3Client> client;
  {
    // The injected failure lasts only for this block, while the client is declared outside it and
    // lives on without a thread. The count of 1 shows that building the client did try to start
    // one.
    platform::InjectedFailureForTesting noThread(platform::InjectedCall::ThreadStart, "ClientQuery");
    client = clientOn(peer.port(), log);
    EXPECT_EQ(noThread.Failures(), 1u);
  }
  EXPECT_EQ(textOf(*client), u"TS link not started");
  EXPECT_FALSE(client->answers());
  client->toggleMic();
  client->setActive(false);
  client->setActive(true);
  EXPECT_EQ(textOf(*client), u"TS link not started");
  const std::vector<std::string> lines = log.copy();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string("ClientQuery is off for this run: cannot start a thread: ") +
                          platform::kInjectedFailureText);
  // Gives a wrongly started client 300 ms to connect; the poll returns sooner if one does.
  platform::PollRequest request;
  request.socket = &peer.listener();
  request.wantRead = true;
  platform::PollSockets(&request, 1, 300);
  EXPECT_FALSE(peer.listener().Accept().IsValid()) << "a client without its thread connected";
  client.reset();
}

}  // namespace

}  // namespace Murmurel::test
