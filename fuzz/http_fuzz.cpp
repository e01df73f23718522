// The browser mirror's request reader and router on any bytes. A request
// read as whole must hold only what the reader promises (a token method, a
// target of visible ASCII starting with '/', field values without line
// breaks, limits kept), read the same from exactly its own bytes and not
// from one byte less; and the router never grants a press without the
// exact token, a Host of ours and no foreign Origin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mirror/http_request.h"
#include "mirror/request_router.h"

namespace {

constexpr uint16_t kPort = 43160;
const std::string kToken = "00112233445566778899aabbccddeeff";

bool clean(const std::string& text) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool sameRequest(const Murmurel::httpRequest& a, const Murmurel::httpRequest& b) {
  return a.method == b.method && a.path == b.path && a.query == b.query && a.host == b.host &&
         a.origin == b.origin && a.token == b.token && a.contentLength == b.contentLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Murmurel::httpParseResult result = Murmurel::parseHttpRequest(bytes);
  if (result.status != Murmurel::httpParseStatus::complete) {
    FUZZ_CHECK(result.consumed == 0, "a refused request consumed bytes");
    return 0;
  }
  const Murmurel::httpRequest& request = result.request;
  FUZZ_CHECK(result.consumed <= size, "consumed more than given");
  FUZZ_CHECK(result.consumed <= Murmurel::kMaxRequestHead + Murmurel::kMaxRequestBody,
             "consumed past the limits");
  FUZZ_CHECK(request.contentLength <= Murmurel::kMaxRequestBody, "body over the limit");
  FUZZ_CHECK(!request.method.empty() && request.method.size() <= 16, "method length");
  FUZZ_CHECK(!request.path.empty() && request.path[0] == '/', "path not absolute");
  for (char c : request.path + request.query) {
    FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '#', "target byte out of range");
  }
  FUZZ_CHECK(!request.host.empty() && clean(request.host), "host");
  FUZZ_CHECK(!request.origin || clean(*request.origin), "origin");
  FUZZ_CHECK(!request.token || clean(*request.token), "token");

  Murmurel::httpParseResult own = Murmurel::parseHttpRequest(bytes.substr(0, result.consumed));
  FUZZ_CHECK(own.status == Murmurel::httpParseStatus::complete && own.consumed == result.consumed &&
                 sameRequest(own.request, request),
             "its own bytes read differently");
  Murmurel::httpParseResult shorter =
      Murmurel::parseHttpRequest(bytes.substr(0, result.consumed - 1));
  FUZZ_CHECK(shorter.status != Murmurel::httpParseStatus::complete, "complete one byte early");

  Murmurel::routeDecision decision =
      Murmurel::routeRequest(request, Murmurel::routerIdentity{kPort, kToken});
  if (decision.route == Murmurel::mirrorRoute::press) {
    FUZZ_CHECK(request.method == "POST", "press without POST");
    FUZZ_CHECK(request.token && *request.token == kToken, "press without the token");
    FUZZ_CHECK(Murmurel::equalsIgnoringCase(request.host, "127.0.0.1:43160") ||
                   Murmurel::equalsIgnoringCase(request.host, "localhost:43160"),
               "press with a foreign Host");
    FUZZ_CHECK(!request.origin ||
                   Murmurel::equalsIgnoringCase(*request.origin, "http://127.0.0.1:43160") ||
                   Murmurel::equalsIgnoringCase(*request.origin, "http://localhost:43160"),
               "press with a foreign Origin");
    FUZZ_CHECK(decision.button >= 0 && decision.button <= 3, "button out of range");
  }
  if (decision.route == Murmurel::mirrorRoute::refused) {
    const int s = decision.status;
    FUZZ_CHECK(s == 403 || s == 404 || s == 405 || s == 421, "unexpected refusal");
  }
  return 0;
}
