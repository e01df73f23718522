// The network clients meet a listener of another user (uid 65534) that took
// their port first and speaks the client's greeting: it gets no key, no
// auth, no approval request, not a byte; the page says whose port it is,
// the log names the owner once, the pause grows, and a real client started
// later on that port is found. And a key that one listener refused is
// offered to a new listener on the same port (here listeners are told
// apart by their socket's inode).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/remote_apps_client.h"
#include "tests/support/other_user_posix.h"

namespace Murmurel::test {

namespace {

const std::string kGreeting =
    "TS3 Client\n\rWelcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list "
    "of commands.\n\rUse the \"auth\" command to authenticate yourself.\n\rselected "
    "schandlerid=1\n\r";

bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

size_t marks(const std::string& collected) {
  size_t count = 0;
  for (size_t at = collected.find(kConnectionMark); at != std::string::npos;
       at = collected.find(kConnectionMark, at + 1)) {
    ++count;
  }
  return count;
}

// Our own listener on a given port: takes one connection, greets, and
// gives the first line the client sent.
std::string firstLineOnOwnListener(uint16_t port, const std::string& greeting) {
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(port, error);
  if (!listener.IsValid()) return "cannot listen: " + error;
  platform::Socket connection;
  waitUntil([&] {
    connection = listener.Accept();
    return connection.IsValid();
  });
  if (!connection.IsValid()) return "no connection";
  connection.Send(greeting.data(), greeting.size());
  std::string received;
  waitUntil([&] {
    char buffer[1024];
    const long got = connection.Receive(buffer, sizeof buffer);
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
    return received.find('\n') != std::string::npos || got == 0 || got == -2;
  });
  return received.substr(0, received.find('\n'));
}

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

ts3Client::options clientQueryOn(uint16_t port, Log& log, const std::string& key) {
  ts3Client::options options;
  options.port = port;
  options.key = [key] { return key; };
  options.log = [&log](const std::string& line) {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.lines.push_back(line);
  };
  options.firstPauseMs = 20;
  return options;
}

std::u16string textOf(ts3Client& client) {
  voiceSnapshot snapshot;
  snapshot.beginPass();
  client.fill(voiceRequest{}, snapshot);
  return std::u16string(snapshot.connection.text());
}

TEST(OtherUsersPort, ClientQueryGivesAnotherUsersListenerNothingAndFindsTheRealClientLater) {
  std::string whyNot;
  std::unique_ptr<OtherUserSocket> squatter = OtherUserSocket::serve(kGreeting, whyNot);
  if (!squatter) GTEST_SKIP() << whyNot;
  const uint16_t port = squatter->port();
  Log log;
  auto client = std::make_unique<ts3Client>(clientQueryOn(port, log, "ABCD-1234"));
  // Three attempts at least: 20, 40, 80 ms, and the next waits 160.
  ASSERT_TRUE(waitUntil([&] { return client->backoffForTesting() >= 160; }));
  EXPECT_EQ(textOf(*client), u"Port taken by another user");
  EXPECT_FALSE(client->answers());
  const std::string collected = squatter->stopAndCollect();
  EXPECT_GE(marks(collected), 3u);
  EXPECT_EQ(collected.size(), marks(collected) * (sizeof kConnectionMark - 1))
      << "the other user's listener got: " << collected;
  const std::string said = "ClientQuery: the listener on 127.0.0.1:" + std::to_string(port) +
                           " is another user's (uid " + std::to_string(kOtherUid) +
                           "): no key is sent to it; looking again later";
  const std::vector<std::string> lines = log.copy();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << lines.front();
  // The user's own client, started later on that port, gets the key.
  EXPECT_EQ(firstLineOnOwnListener(port, kGreeting), "auth apikey=ABCD-1234");
  client.reset();
}

TEST(OtherUsersPort, AKeyOneListenerRefusedIsOfferedToANewListenerOnThePort) {
  std::string error;
  platform::Socket first = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(first.IsValid()) << error;
  const uint16_t port = first.LocalPort();
  Log log;
  auto client = std::make_unique<ts3Client>(clientQueryOn(port, log, "WRONG"));
  // One session on the first listener until the client ends it: its next
  // connection is greeted, its first line (if any) answered with `answer`,
  // and what it sent is given once it closed. No settle here: the client
  // connects again after its short pause, and that connection, waiting
  // ungreeted in this listener, rightly keeps it from settling.
  auto sessionUntilClientCloses = [&](const std::string& answer) -> std::string {
    platform::Socket connection;
    if (!waitUntil([&] { return (connection = first.Accept()).IsValid(); })) {
      return "(no connection)";
    }
    connection.Send(kGreeting.data(), kGreeting.size());
    std::string received;
    bool answered = false;
    bool closed = false;
    waitUntil([&] {
      char buffer[1024];
      const long got = connection.Receive(buffer, sizeof buffer);
      if (got > 0) received.append(buffer, static_cast<size_t>(got));
      if (got == 0 || got == -2) return closed = true;
      if (received.find('\n') == std::string::npos) return false;
      // A line where none was wanted: no need to wait for the end.
      if (answer.empty()) return true;
      if (!answered) connection.Send(answer.data(), answer.size());
      answered = true;
      return false;
    });
    return received + (closed ? "" : "(still open)");
  };
  ASSERT_EQ(sessionUntilClientCloses("error id=1538 msg=invalid\\sparameter\n\r"),
            "auth apikey=WRONG\n");
  // The same listener is not offered the refused key again: the client
  // reads the greeting and goes without a word.
  ASSERT_EQ(sessionUntilClientCloses(""), "");
  EXPECT_EQ(textOf(*client), u"ClientQuery key refused");
  // A new listener on the port is.
  first.Close();
  EXPECT_EQ(firstLineOnOwnListener(port, kGreeting), "auth apikey=WRONG");
  client.reset();
}

std::atomic<uint32_t> gNow{100000};
uint32_t testClock() { return gNow.load(); }

class MemoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return "stored-key"; }
  bool store(const std::string&) override {
    ++stores;
    return true;
  }
  std::atomic<int> stores{0};
};

TEST(OtherUsersPort, RemoteAppsSendsAnotherUsersListenerNothingAndTriesAgain) {
  std::string whyNot;
  std::unique_ptr<OtherUserSocket> squatter = OtherUserSocket::serve(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
      whyNot);
  if (!squatter) GTEST_SKIP() << whyNot;
  MemoryKeys keys;
  remoteAppsOptions options;
  options.port = squatter->port();
  options.version = "test";
  options.waitMs = 5;
  options.clock = &testClock;
  remoteAppsClient client(options, keys);
  client.start();
  remoteAppsView view;
  ASSERT_TRUE(waitUntil([&] {
    client.takeView(view);
    return view.connection == connectionState::otherUsersPort;
  }));
  // Each pause ends on the test's clock: the attempts go on, each refused.
  const uint32_t firstPause = client.nextPauseForTesting();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint32_t pause = client.nextPauseForTesting();
    gNow += pause;
    ASSERT_TRUE(waitUntil([&] { return client.nextPauseForTesting() > pause; }));
  }
  EXPECT_GT(client.nextPauseForTesting(), firstPause);
  EXPECT_FALSE(client.answering());
  client.stop();
  const std::string collected = squatter->stopAndCollect();
  EXPECT_GE(marks(collected), 3u);
  EXPECT_EQ(collected.size(), marks(collected) * (sizeof kConnectionMark - 1))
      << "the other user's listener got: " << collected;
  EXPECT_EQ(keys.stores.load(), 0);
}

}  // namespace

}  // namespace Murmurel::test
