// A small HTTP client over the platform's sockets, for the mirror's tests:
// raw bytes out, everything the server sends back until it closes (or a
// time limit), and that answer taken apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/socket.h"

namespace Murmurel::test {

struct HttpReply {
  int status = 0;  // 0 when nothing parseable came
  std::string head;
  std::string body;
  bool closed = false;  // the server closed the connection within the limit
};

// Reads from `socket` until the peer closes or `milliseconds` pass.
std::string readUntilClosed(platform::Socket& socket, uint32_t milliseconds, bool& closed);
// Reads until `marker` has arrived (true) or `milliseconds` pass.
bool readUntil(platform::Socket& socket, const std::string& marker, uint32_t milliseconds,
               std::string& received);
bool sendAll(platform::Socket& socket, const std::string& bytes);

HttpReply exchangeHttp(uint16_t port, const std::string& request, uint32_t milliseconds = 5000);
HttpReply parseReply(const std::string& bytes, bool closed);

// A GET or POST with Host 127.0.0.1:port and the given extra header lines
// (each ending in CRLF).
std::string requestText(const std::string& method, const std::string& path, uint16_t port,
                        const std::string& extraHeaders = "");

// The token the page carries, read from GET /.
std::optional<std::string> pageToken(uint16_t port);

}  // namespace Murmurel::test
