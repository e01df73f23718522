// A voice-client peer that sends as fast as loopback takes it (ClientQuery
// lines, Remote Apps frames, Remote Apps pings) does not hold the client's
// thread: the client stops while the peer still floods. The times are
// bench/'s (flood_quit_bench); here only that the stop comes at all, well
// before the flood would end on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/remote_apps_client.h"
#include "websocket/frames.h"
#include "websocket/handshake.h"

namespace Murmurel::test {

namespace {

// The peer's side: takes one connection, says `hello` (computed from what
// the client sent first), then sends `chunk` over and over, reading and
// dropping whatever comes, until told to stop or the client goes.
class floodingPeer {
 public:
  floodingPeer(std::function<std::string(const std::string& first)> hello, std::string chunk)
      : hello_(std::move(hello)), chunk_(std::move(chunk)) {
    std::string error;
    listener_ = platform::Socket::ListenLoopback(0, error);
    thread_ = std::thread([this] { run(); });
  }
  ~floodingPeer() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.LocalPort(); }
  uint64_t sent() const { return sent_.load(); }
  bool flooding() const { return flooding_.load(); }

 private:
  void wait(platform::Socket& socket, bool write) {
    platform::PollRequest request;
    request.socket = &socket;
    request.wantRead = !write;
    request.wantWrite = write;
    platform::PollSockets(&request, 1, 10);
  }
  void run() {
    platform::Socket connection;
    while (!stop_ && !(connection = listener_.Accept()).IsValid()) wait(listener_, false);
    std::string first;
    char buffer[64 * 1024];
    // What the client says first (a request head, or nothing for a while).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!stop_ && std::chrono::steady_clock::now() < until &&
           first.find("\r\n\r\n") == std::string::npos) {
      const long got = connection.Receive(buffer, sizeof buffer);
      if (got > 0) {
        first.append(buffer, static_cast<size_t>(got));
      } else if (got == -1) {
        wait(connection, false);
      } else {
        return;
      }
    }
    const std::string hello = hello_(first);
    connection.Send(hello.data(), hello.size());
    flooding_ = true;
    while (!stop_) {
      while (connection.Receive(buffer, sizeof buffer) > 0) {
      }
      const long put = connection.Send(chunk_.data(), chunk_.size());
      if (put < 0) break;
      if (put == 0) wait(connection, true);
      sent_ += static_cast<uint64_t>(put);
    }
    flooding_ = false;
  }

  std::function<std::string(const std::string&)> hello_;
  const std::string chunk_;
  platform::Socket listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flooding_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

std::string repeated(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

const char kGreeting[] =
    "TS3 Client\n\rWelcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list "
    "of commands.\n\rUse the \"auth\" command to authenticate yourself.\n\rselected "
    "schandlerid=1\n\r";

std::string webSocketAnswer(const std::string& request) {
  std::string error;
  const size_t head = ws::headSize(request);
  if (head == 0 || head == ws::kHeadTooLong) return "";
  const ws::clientHello hello = ws::readClientRequest(request.substr(0, head), error);
  return error.empty() ? ws::serverAnswer(hello.key) : "";
}

std::string frames(ws::opcode kind, const std::string& payload, size_t bytes) {
  std::string one;
  ws::writeFrame(one, kind, payload, nullptr);
  return repeated(one, bytes);
}

// Stops `stop` on another thread; true when it returned within `ms`.
bool stopsWithin(const std::function<void()>& stop, int ms) {
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    stop();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!done) {
    // The join would wait for ever: the run ends here, said.
    std::fputs("FloodingPeers: the client's thread did not stop under the flood\n", stderr);
    std::abort();
  }
  stopper.join();
  return true;
}

struct floodCase {
  const char* name;
  bool clientQuery;
  std::function<std::string(const std::string&)> hello;
  std::string chunk;
};

TEST(FloodingPeers, TheClientStopsWhileThePeerStillFloods) {
  const floodCase cases[] = {
      {"ClientQuery short lines", true, [](const std::string&) { return std::string(kGreeting); },
       repeated("notifytalkstatuschange schandlerid=1 status=1 isreceivedwhisper=0 clid=7\n\r",
                64 * 1024)},
      {"Remote Apps frames", false, webSocketAnswer,
       frames(ws::opcode::text, R"({"type":"talkStatusChanged","payload":{}})", 64 * 1024)},
      {"Remote Apps pings", false, webSocketAnswer, frames(ws::opcode::ping, "p", 64 * 1024)},
  };
  for (const floodCase& c : cases) {
    SCOPED_TRACE(c.name);
    floodingPeer peer(c.hello, c.chunk);
    std::unique_ptr<ts3Client> clientQuery;
    std::unique_ptr<remoteAppsClient> remoteApps;
    struct noKeys : remoteAppsKeyStore {
      std::string load() override { return ""; }
      bool store(const std::string&) override { return true; }
    } keys;
    if (c.clientQuery) {
      ts3Client::options options;
      options.port = peer.port();
      options.key = [] { return std::string("ABCD-1234"); };
      clientQuery = std::make_unique<ts3Client>(std::move(options));
    } else {
      remoteAppsOptions options;
      options.port = peer.port();
      options.version = "test";
      remoteApps = std::make_unique<remoteAppsClient>(options, keys);
      remoteApps->start();
    }
    // Well into the flood: many times what one wake may read.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.sent() < 4u * 1024 * 1024 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(peer.sent(), 4u * 1024 * 1024) << "the client does not read the flood";
    ASSERT_TRUE(peer.flooding());
    const bool stopped = stopsWithin(
        [&] {
          if (clientQuery) clientQuery.reset();
          if (remoteApps) remoteApps->stop();
        },
        5000);
    ASSERT_TRUE(stopped) << "the client's thread did not stop under the flood";
  }
}

}  // namespace

}  // namespace Murmurel::test
