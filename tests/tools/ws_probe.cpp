// ws_probe PORT MODE: our WebSocket client (websocket/client_connection.h)
// over the platform's sockets, for the test against an implementation we
// did not write (tests/e2e/websocket_peer_test.py). It prints one line per
// event on stdout.
//   echo        answers every text message with "echo:" and the text,
//               a message longer than 1000 bytes with "length:N"
//   close-first sends "hello", then closes with 1000 after the first answer
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/socket.h"
#include "websocket/client_connection.h"

using namespace Murmurel;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ws_probe PORT echo|close-first\n");
    return 2;
  }
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
  const std::string mode = argv[2];
  platform::Socket socket = platform::Socket::Connect("127.0.0.1", port, 2000);
  if (!socket.IsValid()) {
    std::printf("cannot connect\n");
    return 1;
  }
  ws::clientConnection connection;
  if (!connection.start("127.0.0.1", port, "/")) return 1;
  bool sentHello = false;
  for (int rounds = 0; rounds < 20000; ++rounds) {
    std::string& out = connection.outgoing();
    while (!out.empty()) {
      long sent = socket.Send(out.data(), out.size());
      if (sent < 0) {
        std::printf("send failed\n");
        return 1;
      }
      out.erase(0, static_cast<size_t>(sent));
    }
    if (connection.current() == ws::clientConnection::state::closed) {
      // Our close is out; the server ends the TCP connection.
      char rest[256];
      for (int i = 0; i < 200 && socket.Receive(rest, sizeof rest) != 0; ++i) {
        platform::PollRequest wait{&socket, true, false};
        platform::PollSockets(&wait, 1, 10);
      }
      std::fflush(stdout);
      return 0;
    }
    platform::PollRequest request{&socket, true, false};
    platform::PollSockets(&request, 1, 100);
    char buffer[65536];
    long got = socket.Receive(buffer, sizeof buffer);
    if (got == 0 || got == -2) {
      std::printf("socket ended\n");
      return 0;
    }
    if (got > 0) connection.feed(buffer, static_cast<size_t>(got));
    for (ws::connectionEvent e = connection.next(); e.what != ws::connectionEvent::kind::none;
         e = connection.next()) {
      switch (e.what) {
        case ws::connectionEvent::kind::opened:
          std::printf("opened\n");
          if (mode == "close-first" && !sentHello) {
            connection.sendText("hello");
            sentHello = true;
          }
          break;
        case ws::connectionEvent::kind::message:
          if (e.text.size() > 1000) {
            std::printf("message of %zu bytes\n", e.text.size());
            connection.sendText("length:" + std::to_string(e.text.size()));
          } else {
            std::printf("message %.*s\n", static_cast<int>(e.text.size()), e.text.data());
            connection.sendText("echo:" + std::string(e.text));
          }
          if (mode == "close-first") connection.close(1000, "done");
          break;
        case ws::connectionEvent::kind::closed:
          std::printf("closed %u\n", e.code);
          break;
        case ws::connectionEvent::kind::failed:
          std::printf("failed %u %s\n", e.code, e.reason.c_str());
          break;
        default:
          break;
      }
      std::fflush(stdout);
    }
  }
  std::printf("gave up\n");
  return 1;
}
