// The mirror's whole answer path on any bytes: a connection fed the bytes
// in pieces (cut where the input's first byte says), the request read,
// and the answer written, as the server does. Each answer must be one
// well-formed response: a status the mirror uses, the common headers, CORS
// permission only for the allowed origin's GET of a feed, a Content-Length that is the body's; a press only with
// the exact token; and the same bytes fed whole must give the same answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mirror/mirror_answer.h"
#include "mirror/mirror_connection.h"
#include "mirror/page_assets.h"

namespace {

const Murmurel::mirrorIdentity kIdentity{43160, "00112233445566778899aabbccddeeff", "0a0b0c0d",
                                         {"http://localhost:8080"}};

const Murmurel::mirrorPage& page() {
  static const Murmurel::mirrorPage made = Murmurel::makeMirrorPage(kIdentity.token, kIdentity.runId);
  return made;
}

const Murmurel::mirrorSnapshot& snapshot() {
  static const Murmurel::mirrorSnapshot made = [] {
    Murmurel::mirrorSnapshot s;
    s.pass = 7;
    s.frameSequence = 3;
    s.state.connected = true;
    s.state.lines = {u"Server", u"Lobby (2)", u"Alice", u"+Bob"};
    s.state.speakers = {{u"Alice", 0}};
    return s;
  }();
  return made;
}

// Feeds `bytes` to a connection in pieces of `piece` bytes; the answer's
// bytes, empty while the request is not whole.
std::string answered(std::string_view bytes, size_t piece, Murmurel::mirrorAnswer& answer) {
  Murmurel::mirrorConnection connection(1000, {});
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (connection.received(bytes.substr(at, piece), 1000)) {
      answer = Murmurel::answerRequest(connection.parsed(), kIdentity, page(), snapshot(),
                                       connection.output());
      return connection.output();
    }
  }
  return std::string();
}

bool allowed(int status) {
  switch (status) {
    case 200:
    case 204:
    case 400:
    case 403:
    case 404:
    case 405:
    case 413:
    case 421:
    case 431:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Murmurel::mirrorAnswer answer;
  const std::string out = answered(bytes, piece, answer);
  if (out.empty()) {
    FUZZ_CHECK(answer.status == 0, "an answer without bytes");
    return 0;
  }
  FUZZ_CHECK(allowed(answer.status), "a status the mirror does not use");
  const std::string statusLine = "HTTP/1.1 " + std::to_string(answer.status) + " ";
  FUZZ_CHECK(out.compare(0, statusLine.size(), statusLine) == 0, "status line");
  const size_t headEnd = out.find("\r\n\r\n");
  FUZZ_CHECK(headEnd != std::string::npos, "no end of head");
  const std::string head = out.substr(0, headEnd + 2);
  if (head.find("Access-Control-") != std::string::npos) {
    const Murmurel::httpParseResult parsed = Murmurel::parseHttpRequest(bytes);
    const Murmurel::httpRequest& request = parsed.request;
    FUZZ_CHECK(parsed.status == Murmurel::httpParseStatus::complete && request.method == "GET" &&
                   (request.path == "/state.json" || request.path == "/stream") &&
                   request.origin && *request.origin == "http://localhost:8080" &&
                   answer.status == 200,
               "CORS permission beyond the allowed origin's feeds");
    FUZZ_CHECK(head.find("\r\nAccess-Control-Allow-Origin: http://localhost:8080\r\n") !=
                       std::string::npos &&
                   head.find("Access-Control-") == head.rfind("Access-Control-"),
               "CORS permission for anything but the allowed origin");
  }
  FUZZ_CHECK(head.find("\r\nCache-Control: no-store\r\n") != std::string::npos, "no-store");
  FUZZ_CHECK(head.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos, "nosniff");
  FUZZ_CHECK(head.find("frame-ancestors 'none'") != std::string::npos, "framing allowed");
  const std::string body = out.substr(headEnd + 4);
  if (answer.stream) {
    FUZZ_CHECK(answer.status == 200 && head.find("text/event-stream") != std::string::npos,
               "a stream that is not one");
  } else {
    const std::string length = "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    FUZZ_CHECK(head.find(length) != std::string::npos, "Content-Length is not the body's");
  }
  if (answer.press >= 0) {
    const Murmurel::httpParseResult parsed = Murmurel::parseHttpRequest(bytes);
    FUZZ_CHECK(answer.status == 204 && answer.press < 4, "press answer");
    FUZZ_CHECK(parsed.request.token && *parsed.request.token == kIdentity.token,
               "a press without the token");
  }
  // Whole or in pieces, the same answer.
  Murmurel::mirrorAnswer whole;
  FUZZ_CHECK(answered(bytes, bytes.size() + 1, whole) == out && whole.status == answer.status,
             "pieces answered differently from the whole");
  return 0;
}
