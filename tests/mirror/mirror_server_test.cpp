// The mirror's server over real loopback sockets: what it serves, and each
// attack a page or program on the machine could try.
#include "mirror/mirror_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mirror/frame_packing.h"
#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/http_exchange.h"
#include "tests/support/stepped_clock.h"

namespace Murmurel::test {

namespace {

// Short limits, so the time-outs show within the test.
Murmurel::mirrorLimits quickLimits() {
  Murmurel::mirrorLimits limits;
  limits.maxConnections = 4;
  limits.times.requestMs = 400;
  limits.times.stalledMs = 400;
  
  return limits;
}

class MirrorServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    port = server.port();
    ASSERT_NE(port, 0);
  }

  LcdScreenBitmap frameWithPixel(int x, int y) {
    LcdScreenBitmap frame;
    frame.pixels[y * kLcdWidth + x] = 255;
    return frame;
  }

  // The server's time is this clock's: time-outs come when a test moves it.
  SteppedClock clock;
  Murmurel::mirrorServer server{0, quickLimits()};
  uint16_t port = 0;
};

bool hasCorsPermission(const HttpReply& reply) {
  return reply.head.find("Access-Control-") != std::string::npos ||
         reply.head.find("access-control-") != std::string::npos;
}

TEST_F(MirrorServer, ServesPageScriptStyleAndState) {
  struct Served {
    const char* path;
    const char* type;
    const char* contains;
  };
  const Served routes[] = {
      {"/", "text/html", "murmurel-token"},
      {"/mirror.js", "text/javascript", "EventSource"},
      {"/mirror.css", "text/css", "pixelated"},
      {"/state.json", "application/json", "\"connected\":false"},
  };
  for (const Served& route : routes) {
    HttpReply reply = exchangeHttp(port, requestText("GET", route.path, port));
    EXPECT_EQ(reply.status, 200) << route.path;
    EXPECT_NE(reply.head.find(std::string("Content-Type: ") + route.type), std::string::npos)
        << route.path;
    EXPECT_NE(reply.body.find(route.contains), std::string::npos) << route.path;
    EXPECT_NE(reply.head.find("frame-ancestors 'none'"), std::string::npos) << route.path;
    EXPECT_FALSE(hasCorsPermission(reply)) << route.path;
    EXPECT_TRUE(reply.closed) << route.path;
  }
}

TEST_F(MirrorServer, StateIsThatOfThePassThatDrewTheNewestFrame) {
  Murmurel::mirrorState state;
  state.connected = true;
  state.connection = u"OK";
  state.lines = {u"Me", u"Lobby (2)", u"Alice \"A\"", u"+Bob"};
  state.speakers = {{u"Alice \"A\"", 0}, {u"Carol", 3}};
  state.events = {u"+Bob", u"caf\u00e9"};
  state.micMuted = true;
  state.priority = 0x800000FFu;
  Murmurel::mirrorMember markup;
  markup.id = 7;
  markup.name = u"<i>\"Z\"</i>";
  markup.speaking = markup.away = true;
  Murmurel::mirrorMember me;
  me.id = -2;
  me.name = u"Me";
  me.self = me.micMuted = me.speakerMuted = true;
  state.channel = {markup, me};
  server.publishState(state);
  // Published, not yet drawn: the poll still sees the pass before.
  EXPECT_NE(exchangeHttp(port, requestText("GET", "/state.json", port)).body.find("\"pass\":0,"),
            std::string::npos);
  server.OnFrame(frameWithPixel(3, 3), 0x800000FFu);
  HttpReply reply = exchangeHttp(port, requestText("GET", "/state.json", port));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"pass\":1,\"client\":\"ts2\",\"connected\":true,\"running\":true,\"connection\":\"OK\","
            "\"lines\":[\"Me\",\"Lobby (2)\",\"Alice \\\"A\\\"\",\"+Bob\"],"
            "\"speakers\":[{\"name\":\"Alice \\\"A\\\"\",\"age\":0},{\"name\":\"Carol\",\"age\":3}],"
            "\"events\":[\"+Bob\",\"caf\xc3\xa9\"],"
            "\"channel\":[{\"id\":7,\"name\":\"<i>\\\"Z\\\"</i>\",\"self\":false,\"speaking\":true,"
            "\"micMuted\":false,\"speakerMuted\":false,\"away\":true},"
            "{\"id\":-2,\"name\":\"Me\",\"self\":true,\"speaking\":false,\"micMuted\":true,"
            "\"speakerMuted\":true,\"away\":false}],"
            "\"micMuted\":true,\"speakerMuted\":false,"
            "\"keyboard\":false,\"priority\":2147483903,\"hidden\":false,\"alert\":true,"
            "\"frame\":1}");
}

struct Attack {
  const char* name;
  std::string request;  // with PORT and TOKEN to fill in
  int status;
};

std::string filled(std::string text, uint16_t port, const std::string& token) {
  for (size_t at; (at = text.find("PORT")) != std::string::npos;) {
    text.replace(at, 4, std::to_string(port));
  }
  for (size_t at; (at = text.find("TOKEN")) != std::string::npos;) text.replace(at, 5, token);
  return text;
}

// A small request whose head is too large by its lines, not its bytes.
std::string fortyHeaderLines() {
  std::string bytes = "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-1: 123456789\r\n";
  for (int i = 2; i <= 39; ++i) bytes += "X-" + std::to_string(i) + ": 1\r\n";
  return bytes + "\r\n";
}

TEST_F(MirrorServer, AttacksPressNothing) {
  const Attack attacks[] = {
      {"foreign Host", "GET /state.json HTTP/1.1\r\nHost: rebind.example:PORT\r\n\r\n", 421},
      {"foreign Host with the token",
       "POST /press/1 HTTP/1.1\r\nHost: rebind.example:PORT\r\nX-Murmurel-Token: TOKEN\r\n\r\n",
       421},
      {"no token", "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n", 403},
      {"wrong token",
       "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-Murmurel-Token: 00000000\r\n\r\n", 403},
      {"foreign Origin",
       "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://evil.test\r\n"
       "X-Murmurel-Token: TOKEN\r\n\r\n",
       403},
      {"cross-site form post",
       "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://evil.test\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1",
       403},
      {"token in the query", "POST /press/1?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n",
       403},
      {"press by GET",
       "GET /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-Murmurel-Token: TOKEN\r\n\r\n", 405},
      {"malformed", "GET / HTTP/1.1\nHost: 127.0.0.1:PORT\n\n", 400},
      {"smuggled body",
       "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nTransfer-Encoding: chunked\r\n"
       "X-Murmurel-Token: TOKEN\r\n\r\n0\r\n\r\n",
       400},
      {"oversized head",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n",
       431},
      {"forty header lines in 391 bytes", fortyHeaderLines(), 431},
      {"oversized body",
       "POST /press/1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-Murmurel-Token: TOKEN\r\n"
       "Content-Length: 100000\r\n\r\n",
       413},
  };
  ASSERT_GE(port, 10000);  // five digits: the request of forty lines is 391 bytes
  ASSERT_EQ(filled(fortyHeaderLines(), port, "").size(), 391u);
  for (const Attack& a : attacks) {
    HttpReply reply = exchangeHttp(port, filled(a.request, port, server.token()));
    EXPECT_EQ(reply.status, a.status) << a.name;
    EXPECT_TRUE(reply.closed) << a.name;
    EXPECT_FALSE(hasCorsPermission(reply)) << a.name;
    EXPECT_EQ(server.ReadSoftButtons(), 0u) << a.name;
  }
  // A foreign Host learns nothing but the refusal.
  HttpReply rebound = exchangeHttp(port, filled(attacks[0].request, port, server.token()));
  EXPECT_EQ(rebound.body, "Misdirected Request\n");
}

TEST_F(MirrorServer, APressWithTheTokenIsOneDownAndOneUp) {
  const std::string press = "POST /press/2 HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                            "\r\nOrigin: http://localhost:" + std::to_string(port) +
                            "\r\nX-Murmurel-Token: " + server.token() + "\r\n\r\n";
  EXPECT_EQ(exchangeHttp(port, press).status, 204);
  EXPECT_EQ(exchangeHttp(port, press).status, 204);
  // Two presses: down, up, down, up, then nothing.
  const std::vector<uint32_t> reads = {server.ReadSoftButtons(), server.ReadSoftButtons(),
                                       server.ReadSoftButtons(), server.ReadSoftButtons(),
                                       server.ReadSoftButtons()};
  EXPECT_EQ(reads, (std::vector<uint32_t>{2, 0, 2, 0, 0}));
}

// Where the system cannot tell who connects (Wine's table names no
// process; here also a table that cannot be read), the mirror serves as it
// always did and says so once.
TEST_F(MirrorServer, WhereTheOwnerCannotBeToldItServesAndSaysSoOnce) {
  TempFolder folder;
  platform::StartDiagnosticLog((folder.path() / "log").string());
  {
    platform::InjectedFailureForTesting unreadable(platform::InjectedCall::OwnerTable);
    EXPECT_EQ(pageToken(port), server.token());
    EXPECT_EQ(exchangeHttp(port, requestText("GET", "/state.json", port)).status, 200);
  }
  server.stop();
  platform::FlushDiagnosticLog();
  std::ifstream in(folder.path() / "log" / platform::kLogFileName, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  platform::StopDiagnosticLog();
  const std::string said = "browser mirror: who connects cannot be checked (";
  const size_t at = log.str().find(said);
  ASSERT_NE(at, std::string::npos) << log.str();
  EXPECT_EQ(log.str().find(said, at + 1), std::string::npos) << "said once: " << log.str();
  EXPECT_NE(log.str().find("); every local connection is served", at), std::string::npos);
}

TEST_F(MirrorServer, TheTokenIsNewForEachRun) {
  Murmurel::mirrorServer other(0);
  std::string error;
  ASSERT_TRUE(other.start(error)) << error;
  EXPECT_EQ(server.token().size(), 32u);
  EXPECT_NE(server.token(), other.token());
  EXPECT_EQ(pageToken(port), server.token());
}

TEST_F(MirrorServer, StreamSendsHelloThenTheNewestFrame) {
  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  std::string received;
  ASSERT_TRUE(readUntil(stream, "event: hello", 3000, received));
  EXPECT_NE(received.find("Content-Type: text/event-stream"), std::string::npos);

  // Three frames at once: latest wins, the browser gets the last one.
  server.OnFrame(frameWithPixel(0, 0), 128);
  server.OnFrame(frameWithPixel(1, 0), 128);
  server.OnFrame(frameWithPixel(159, 42), 0x800000FFu);
  ASSERT_TRUE(readUntil(stream, "\"seq\":3", 3000, received));
  const std::string event = received.substr(received.find("event: frame"));
  EXPECT_NE(event.find("\"priority\":2147483903"), std::string::npos);
  Murmurel::packedFrame packed{};
  packed[Murmurel::kPackedFrameBytes - 1] = 0x01;  // the bottom-right pixel only
  EXPECT_NE(event.find(Murmurel::base64Encode(packed.data(), packed.size())), std::string::npos);

  // An unchanged frame is not sent again.
  server.OnFrame(frameWithPixel(159, 42), 0x800000FFu);
  received.clear();
  EXPECT_FALSE(readUntil(stream, "event: frame", 300, received));
}

// Two overlays, or an overlay and the page: a stream opened while another
// watches gets the newest state and frame at once, not at the next change.
TEST_F(MirrorServer, ASecondStreamGetsTheNewestFrameWithoutAChange) {
  Murmurel::mirrorState state;
  state.lines[0] = u"steady";
  server.publishState(state);
  server.OnFrame(frameWithPixel(3, 3), 128);
  platform::Socket first = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(first, requestText("GET", "/stream", port)));
  std::string received;
  ASSERT_TRUE(readUntil(first, "\"seq\":1,", 3000, received));
  for (int round = 0; round < 3; ++round) {
    platform::Socket next = platform::Socket::Connect("127.0.0.1", port, 2000);
    ASSERT_TRUE(sendAll(next, requestText("GET", "/stream", port)));
    std::string seen;
    EXPECT_TRUE(readUntil(next, "\"seq\":1,", 3000, seen)) << "stream " << round + 2;
    EXPECT_NE(seen.find("\"steady\""), std::string::npos) << "stream " << round + 2;
  }
}

// Nobody watching: the passes wake the thread for nothing; with a stream
// open, only a change does.
TEST_F(MirrorServer, PassesWakeTheThreadOnlyForAChangeSomeoneWatches) {
  Murmurel::mirrorState state;
  for (int i = 0; i < 100; ++i) {
    state.lines[0] = i % 2 ? u"odd" : u"even";
    server.publishState(state);
    server.OnFrame(frameWithPixel(i % kLcdWidth, 0), 128);
  }
  EXPECT_EQ(server.wakesByPasses(), 0u);

  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  std::string received;
  ASSERT_TRUE(readUntil(stream, "\"seq\":100,", 3000, received));
  // Once a change has reached the stream, the server is surely watching.
  server.OnFrame(frameWithPixel(0, 5), 128);
  ASSERT_TRUE(readUntil(stream, "\"seq\":101,", 3000, received));
  const uint64_t before = server.wakesByPasses();
  for (int i = 0; i < 20; ++i) server.OnFrame(frameWithPixel(0, 6), 128);  // one change
  EXPECT_EQ(server.wakesByPasses() - before, 1u);
  EXPECT_TRUE(readUntil(stream, "\"seq\":102,", 3000, received));
}

TEST_F(MirrorServer, OnlyOnLoopbackOneTwentySevenDotOne) {
  // Another loopback address reaches a server bound to every address.
  platform::Socket other = platform::Socket::Connect("127.0.0.2", port, 1000);
  EXPECT_FALSE(other.IsValid());
  EXPECT_TRUE(platform::Socket::Connect("127.0.0.1", port, 1000).IsValid());
}

TEST_F(MirrorServer, APortInUseIsSaidPlainly) {
  Murmurel::mirrorServer second(port);
  std::string error;
  EXPECT_FALSE(second.start(error));
  EXPECT_NE(error.find("already in use"), std::string::npos) << error;
  EXPECT_FALSE(second.IsOpen());
  // The first one is undisturbed.
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/state.json", port)).status, 200);
}

TEST_F(MirrorServer, ASilentClientIsDroppedAfterTheRequestTime) {
  platform::Socket silent = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(silent.IsValid());
  sendAll(silent, "GET / HTTP/1.1\r\n");  // and never the rest
  // Answered after the silent one was accepted, in the order they came.
  ASSERT_EQ(exchangeHttp(port, requestText("GET", "/state.json", port)).status, 200);
  clock.advance(400);
  server.wake();
  std::string early;
  EXPECT_FALSE(readUntil(silent, "HTTP", 200, early));  // still waited on at the limit
  clock.advance(1);
  server.wake();
  bool closed = false;
  const std::string bytes = readUntilClosed(silent, 3000, closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(MirrorServer, ConnectionsBeyondTheLimitAreTurnedAway) {
  std::vector<platform::Socket> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(platform::Socket::Connect("127.0.0.1", port, 2000));
    ASSERT_TRUE(held.back().IsValid());
  }
  // Accepted after the four, which came first.
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/", port)).status, 503);
  held.clear();
  // Served again once the server has seen the four close.
  int status = 0;
  for (int tries = 0; tries < 100 && status != 200; ++tries) {
    status = exchangeHttp(port, requestText("GET", "/", port)).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

TEST_F(MirrorServer, AStreamThatIsNeverReadIsDroppedAndStallsNothing) {
  platform::Socket stuck = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stuck, requestText("GET", "/stream", port)));
  // A changed frame about every millisecond for 2.5 s (paced, so the
  // server's thread gets the mailbox between them), the server's clock kept
  // with real time: far more than the stuck reader's buffers hold, so its
  // stream stalls and is dropped; meanwhile others are still served.
  const auto start = std::chrono::steady_clock::now();
  uint32_t elapsed = 0;
  int served = 0;
  for (int i = 0; elapsed < 2500; ++i) {
    server.OnFrame(frameWithPixel(i % kLcdWidth, (i / kLcdWidth) % kLcdHeight), 128);
    const auto now = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    clock.advance(now - elapsed);
    if (now / 300 != elapsed / 300 &&
        exchangeHttp(port, requestText("GET", "/state.json", port)).status == 200) {
      ++served;
    }
    elapsed = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(served, 2);
  clock.advance(401);
  server.wake();
  // Reading now drains what was sent before the drop, then meets the end.
  bool closed = false;
  const std::string drained = readUntilClosed(stuck, 3000, closed);
  EXPECT_TRUE(closed) << drained.size() << " bytes, " << served << " served";
}

TEST_F(MirrorServer, StopClosesStreams) {
  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  std::string received;
  ASSERT_TRUE(readUntil(stream, "event: hello", 3000, received));
  server.stop();
  EXPECT_FALSE(server.IsOpen());
  bool closed = false;
  readUntilClosed(stream, 3000, closed);
  EXPECT_TRUE(closed);
}

std::thread refuseThread(Murmurel::mirrorServer*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A system out of threads: start says so as a value, nothing stays open,
// and the next start (when threads are there again) works.
TEST(MirrorServerStart, AThreadTheSystemRefusesLeavesTheMirrorOff) {
  Murmurel::mirrorServer server(0);
  Murmurel::mirrorServer::setThreadStarterForTesting(refuseThread);
  std::string error;
  EXPECT_FALSE(server.start(error));
  EXPECT_EQ(error, "the system refused a thread for it");
  EXPECT_FALSE(server.IsOpen());
  const uint16_t port = server.port();
  ASSERT_NE(port, 0);
  std::string bindError;
  platform::Socket again = platform::Socket::ListenLoopback(port, bindError);
  EXPECT_TRUE(again.IsValid()) << "the port was left bound: " << bindError;
  again.Close();

  Murmurel::mirrorServer::setThreadStarterForTesting(nullptr);
  EXPECT_TRUE(server.start(error)) << error;
  EXPECT_TRUE(server.IsOpen());
  EXPECT_EQ(exchangeHttp(server.port(), requestText("GET", "/state.json", server.port())).status,
            200);
}

}  // namespace

}  // namespace Murmurel::test
