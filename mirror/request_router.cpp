/*
 * Decides, from a parsed request and the server's identity alone, which route answers it or with
 * which status it is refused. routeRequest settles first whether the request comes from a foreign
 * but allowed page, then looks the path up in kRoutes, and tries the press paths only when no row
 * took the request. parseMirrorOrigins prepares the list of foreign origins that allowedOrigin
 * later searches. Nothing is kept between calls; the identity's origin list is only pointed to, so
 * it must outlive the call.
 */
#include "mirror/request_router.h"

#include "mirror/page_facts.h"

namespace Murmurel {

namespace {

struct routeRow {
  const char* method;
  const char* path;
  mirrorRoute route;
  routeAccess access;
};

// Every path the mirror serves. The presses are matched by prefix below.
constexpr routeRow kRoutes[] = {
    {"GET", "/", mirrorRoute::page, routeAccess::ownOrigin},
    {"GET", "/mirror.js", mirrorRoute::script, routeAccess::ownOrigin},
    {"GET", "/mirror.css", mirrorRoute::style, routeAccess::ownOrigin},
    {"GET", "/favicon.ico", mirrorRoute::favicon, routeAccess::ownOrigin},
    {"GET", "/stream", mirrorRoute::stream, routeAccess::feed},
    {"GET", "/state.json", mirrorRoute::state, routeAccess::feed},
    {"GET", "/channel", mirrorRoute::channelPage, routeAccess::ownOrigin},
    {"GET", "/channel.js", mirrorRoute::channelScript, routeAccess::ownOrigin},
    {"GET", "/channel.css", mirrorRoute::channelStyle, routeAccess::ownOrigin},
};

// The port must be spelled out: with port 43160, "LocalHost:43160" matches but a bare "localhost"
// does not.
bool hostIsOurs(const std::string& host, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return equalsIgnoringCase(host, "127.0.0.1" + suffix) ||
         equalsIgnoringCase(host, "localhost" + suffix);
}

bool originIsOurs(const std::string& origin, uint16_t port) {
  return hostIsOurs(origin.rfind("http://", 0) == 0 ? origin.substr(7) : std::string(), port);
}

// The allowed origin equal to `origin`, or null. Exact: the browser sends
// its origin in one spelling, and a near match is another site.
const std::string* allowedOrigin(const std::string& origin, const routerIdentity& identity) {
  if (identity.allowedOrigins == nullptr || origin == "null") return nullptr;
  for (const std::string& allowed : *identity.allowedOrigins) {
    if (allowed == origin) return &allowed;
  }
  return nullptr;
}

routeDecision refuse(int status) {
  routeDecision decision;
  decision.status = status;
  return decision;
}

routeDecision accept(mirrorRoute route, int status = 200) {
  routeDecision decision;
  decision.route = route;
  decision.status = status;
  return decision;
}

// Lower case only: a browser sends its origin so, and an origin in capitals
// would never match; it is told as ignored rather than silently useless.
bool isOriginCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' ||
         c == ']' || c == ':';
}

bool looksLikeOrigin(const std::string& word) {
  size_t rest = 0;
  if (word.rfind("http://", 0) == 0) {
    rest = 7;
  } else if (word.rfind("https://", 0) == 0) {
    rest = 8;
  } else {
    return false;
  }
  if (rest == word.size() || word[rest] == ':') return false;
  for (size_t i = rest; i < word.size(); ++i) {
    if (!isOriginCharacter(word[i])) return false;
  }
  return true;
}

}  // namespace

bool tokensEqual(const std::string& given, const std::string& expected) {
  // A wrong length is only noted here; the loop still runs over all of `expected`, with zeros
  // standing in for characters `given` lacks.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  // An empty expected token matches nothing, not even an empty guess.
  return difference == 0 && !expected.empty();
}

mirrorOriginList parseMirrorOrigins(const std::string& text) {
  mirrorOriginList list;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // Leading or doubled spaces give empty words, which are neither allowed nor reported.
    if (word.empty()) continue;
    const bool fits = looksLikeOrigin(word) && list.allowed.size() < kMaxMirrorOrigins;
    (fits ? list.allowed : list.ignored).push_back(word);
  }
  return list;
}

routeDecision routeRequest(const httpRequest& request, const routerIdentity& identity) {
  if (!hostIsOurs(request.host, identity.port)) return refuse(421);
  const std::string* foreign = nullptr;  // the allowed origin of a page not ours
  // A request without an Origin header is handled as not foreign.
  if (request.origin && !originIsOurs(*request.origin, identity.port)) {
    foreign = allowedOrigin(*request.origin, identity);
    if (foreign == nullptr) return refuse(403);
  }

  const std::string& path = request.path;
  bool known = false;
  for (const routeRow& row : kRoutes) {
    if (path != row.path) continue;
    known = true;
    // The search goes on, so a path may have a row for each method; `known` remembers the path for
    // the 405 at the end.
    if (request.method != row.method) continue;
    if (foreign != nullptr && row.access != routeAccess::feed) return refuse(403);
    routeDecision decision = accept(row.route);
    if (foreign != nullptr) decision.corsOrigin = *foreign;
    return decision;
  }
  // Exactly one digit, '1' to '4' with four buttons; the size check keeps out "/press/12".
  bool pressPath =
      path.size() == 8 && path.compare(0, 7, "/press/") == 0 && path[7] >= '1' &&
      path[7] < '1' + kMirrorButtons;
  if (pressPath) {
    if (foreign != nullptr) return refuse(403);
    if (request.method != "POST") return refuse(405);
    if (!request.token || !tokensEqual(*request.token, identity.token)) return refuse(403);
    routeDecision decision = accept(mirrorRoute::press, 204);
    // Paths count from 1 and buttons from 0: "/press/3" gives button 2.
    decision.button = path[7] - '1';
    return decision;
  }
  // An allowed origin learns nothing of which other paths exist.
  if (foreign != nullptr) return refuse(403);
  return refuse(known ? 405 : 404);
}

}  // namespace Murmurel
