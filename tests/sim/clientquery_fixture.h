// A small ClientQuery client for the simulator's tests: it speaks over a
// real loopback socket, keeps every byte and every read as it came, and
// settles with the server after each poll (the server quiescent, then
// what it wrote drained).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "sim/clientquery/clientquery_server.h"

namespace Murmurel::test {

class cqTestClient {
 public:
  bool connect(uint16_t port) {
    socket_ = platform::Socket::Connect("127.0.0.1", port, 2000);
    return socket_.IsValid();
  }
  void send(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
      long sent = socket_.Send(text.data() + at, text.size() - at);
      ASSERT_GE(sent, 0);
      at += static_cast<std::size_t>(sent);
      if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Reads what comes within `milliseconds` of quiet; false once the peer
  // closed.
  bool read(int milliseconds) {
    for (;;) {
      platform::PollRequest request{&socket_, true, false};
      if (platform::PollSockets(&request, 1, milliseconds) == 0) return !closed;
      char buffer[65536];
      long got = socket_.Receive(buffer, sizeof buffer);
      if (got == -1) continue;
      if (got <= 0) {
        closed = true;
        return false;
      }
      raw.append(buffer, static_cast<std::size_t>(got));
      chunks.emplace_back(buffer, static_cast<std::size_t>(got));
    }
  }
  // Reads until `text` has come (or five seconds passed: a bound, which a
  // loaded machine under Wine took more than two seconds to meet).
  bool readUntil(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (raw.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (!read(20) && raw.find(text) == std::string::npos) return false;
    }
    return raw.find(text) != std::string::npos;
  }
  // The whole lines received, without their line ends, and forgets them.
  std::vector<std::string> takeLines() {
    std::vector<std::string> lines;
    lines.swap(backlog);
    std::size_t at = 0;
    for (std::size_t end; (end = raw.find("\n\r", at)) != std::string::npos; at = end + 2) {
      lines.push_back(raw.substr(at, end - at));
    }
    raw.erase(0, at);
    return lines;
  }
  // Sends a command and returns the lines up to its answer's error line
  // (events that came before it among them); what follows stays for the
  // next takeLines() or ask().
  std::vector<std::string> ask(const std::string& command) {
    send(command + "\n");
    std::vector<std::string> lines;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      read(10);
      std::vector<std::string> got = takeLines();
      for (std::size_t i = 0; i < got.size(); ++i) {
        lines.push_back(got[i]);
        if (got[i].rfind("error ", 0) == 0) {
          backlog.assign(got.begin() + static_cast<std::ptrdiff_t>(i) + 1, got.end());
          return lines;
        }
      }
      if (closed) break;
    }
    ADD_FAILURE() << "no error line for " << command;
    return lines;
  }
  // Reads the greeting, authenticates and registers for every event.
  void logIn(const std::string& key) {
    ASSERT_TRUE(readUntil("selected schandlerid="));
    takeLines();
    ASSERT_EQ(ask("auth apikey=" + key).back(), "error id=0 msg=ok");
    ASSERT_EQ(ask("clientnotifyregister schandlerid=0 event=any").back(), "error id=0 msg=ok");
  }

  platform::Socket socket_;
  std::string raw;
  std::vector<std::string> chunks;
  std::vector<std::string> backlog;
  bool closed = false;
};

// Waits until the server has answered and written everything, reading
// meanwhile (as a client does, so that a long answer can be written), then
// takes in the rest of what it wrote.
inline void settle(sim::clientQueryServer& server, cqTestClient& client) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.quiescent() && std::chrono::steady_clock::now() < end) client.read(1);
  EXPECT_TRUE(server.quiescent()) << "the server did not settle";
  // Written on loopback is as good as arrived; a moment's wait is enough.
  client.read(2);
}

constexpr char kTestKey[] = "ABCD-EFGH-1234-5678";

class ClientQuerySim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(0, &error)) << error;
    server.setKey(kTestKey);
  }
  void load(const std::string& scenario) {
    std::string error;
    ASSERT_TRUE(server.loadScenario(scenario, error)) << error;
    // A new scenario restarts the client: the connections go.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (server.connections() != 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void connectAndLogIn(cqTestClient& client) {
    ASSERT_TRUE(client.connect(server.port()));
    client.logIn(kTestKey);
  }
  // One poll, settled, and the lines it brought.
  std::vector<std::string> poll(cqTestClient& client) {
    server.advancePoll();
    settle(server, client);
    return client.takeLines();
  }

  sim::clientQueryServer server;
};

}  // namespace Murmurel::test
