/*
 * Runs one HTTP exchange at a time against a server on this machine: connect, send the request
 * text, collect bytes, split the reply. Every wait polls the socket and is measured against a
 * steady-clock deadline, so a silent server ends in a partial or failed result and not in a hang.
 * Failures come back as false, status 0 or an empty optional.
 */
#include "tests/support/http_exchange.h"

#include <chrono>

namespace Murmurel::test {

namespace {

using clock = std::chrono::steady_clock;

// Never negative, so the result can serve as a poll timeout; under one millisecond left already
// counts as 0.
int remainingMs(clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool sendAll(platform::Socket& socket, const std::string& bytes) {
  size_t sent = 0;
  // The five seconds are checked only when a send takes nothing, so a transfer that keeps moving
  // may run longer.
  const clock::time_point deadline = clock::now() + std::chrono::seconds(5);
  while (sent < bytes.size()) {
    long now = socket.Send(bytes.data() + sent, bytes.size() - sent);
    if (now < 0) return false;
    sent += static_cast<size_t>(now);
    if (now == 0) {
      if (remainingMs(deadline) == 0) return false;
      platform::PollRequest wait;
      wait.socket = &socket;
      wait.wantWrite = true;
      // Waits in slices of at most 50 ms, then tries the send again and rechecks the deadline.
      platform::PollSockets(&wait, 1, 50);
    }
  }
  return true;
}

std::string readUntilClosed(platform::Socket& socket, uint32_t milliseconds, bool& closed) {
  std::string received;
  closed = false;
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(milliseconds);
  char buffer[4096];
  while (remainingMs(deadline) > 0) {
    platform::PollRequest wait;
    wait.socket = &socket;
    wait.wantRead = true;
    platform::PollSockets(&wait, 1, remainingMs(deadline));
    long got = socket.Receive(buffer, sizeof buffer);
    // Both values end the reading as a close; other negative results add nothing and the loop
    // polls again until the deadline.
    if (got == 0 || got == -2) {
      closed = true;
      break;
    }
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

bool readUntil(platform::Socket& socket, const std::string& marker, uint32_t milliseconds,
               std::string& received) {
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(milliseconds);
  char buffer[4096];
  // The search covers what the caller already had in `received`, so a marker left from an earlier
  // call returns true without reading. Bytes that arrive after the marker stay in `received`.
  while (received.find(marker) == std::string::npos) {
    if (remainingMs(deadline) == 0) return false;
    platform::PollRequest wait;
    wait.socket = &socket;
    wait.wantRead = true;
    platform::PollSockets(&wait, 1, remainingMs(deadline));
    long got = socket.Receive(buffer, sizeof buffer);
    if (got == 0 || got == -2) return received.find(marker) != std::string::npos;
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Without the status line prefix or the blank line, status stays 0 and head and body stay empty,
// but `closed` is still set.
HttpReply parseReply(const std::string& bytes, bool closed) {
  HttpReply reply;
  reply.closed = closed;
  size_t headEnd = bytes.find("\r\n\r\n");
  if (bytes.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return reply;
  reply.status = std::stoi(bytes.substr(9, 3));
  // The +2 keeps the last header's CRLF, so every header line in `head` ends alike; the body
  // starts after all four bytes. "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" gives 200, a head ending in
  // "A: b\r\n" and the body "hi".
  reply.head = bytes.substr(0, headEnd + 2);
  reply.body = bytes.substr(headEnd + 4);
  return reply;
}

HttpReply exchangeHttp(uint16_t port, const std::string& request, uint32_t milliseconds) {
  platform::Socket socket = platform::Socket::Connect("127.0.0.1", port, 2000);
  if (!socket.IsValid() || !sendAll(socket, request)) return HttpReply{};
  bool closed = false;
  // A server that holds the connection open costs the full time limit; its answer is still parsed,
  // with `closed` false.
  std::string bytes = readUntilClosed(socket, milliseconds, closed);
  return parseReply(bytes, closed);
}

std::string requestText(const std::string& method, const std::string& path, uint16_t port,
                        const std::string& extraHeaders) {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
         extraHeaders + "\r\n";
}

std::optional<std::string> pageToken(uint16_t port) {
  HttpReply page = exchangeHttp(port, requestText("GET", "/", port));
  const std::string marker = "name=\"murmurel-token\" content=\"";
  size_t at = page.body.find(marker);
  if (page.status != 200 || at == std::string::npos) return std::nullopt;
  at += marker.size();
  size_t end = page.body.find('"', at);
  if (end == std::string::npos) return std::nullopt;
  return page.body.substr(at, end - at);
}

}  // namespace Murmurel::test
