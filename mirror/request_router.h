// What the mirror does with one well-formed request. The checks come in a
// fixed order: the Host (DNS rebinding: 421), the Origin (another site:
// 403), then the route; a press also needs the run's token in
// X-Murmurel-Token (403 without it). Pure, so it is tested and fuzzed
// together with the parser.
//
// Every route says who may reach it (routeAccess). A page of the mirror's
// own origin reaches all of them; an origin the user named in
// "MirrorOrigins" reaches only the read-only feeds, and gets CORS
// permission there; every other origin, `null` included, gets 403. A new
// route is one more row of the table in request_router.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirror/http_request.h"

namespace Murmurel {

enum class mirrorRoute {
  page,
  script,
  style,
  favicon,
  stream,
  state,
  press,
  // The channel view: a page of its own, with no token.
  channelPage,
  channelScript,
  channelStyle,
  refused
};

enum class routeAccess {
  ownOrigin,  // the page and its files: the page carries the token
  feed,       // read-only state; also for the origins the user allowed
  press,      // POST with the token, own origin only
};

struct routeDecision {
  mirrorRoute route = mirrorRoute::refused;
  int status = 400;  // the answer's status code when refused
  int button = -1;   // 0 to 3 for a press
  // The allowed origin the answer grants CORS permission to (a feed asked
  // for by a page the user named); empty for none.
  std::string corsOrigin;
};

struct routerIdentity {
  uint16_t port = 0;
  std::string token;
  // Origins allowed to read the feeds (parseMirrorOrigins' output); null
  // or empty for none.
  const std::vector<std::string>* allowedOrigins = nullptr;
};

routeDecision routeRequest(const httpRequest& request, const routerIdentity& identity);

// Compares the whole length whatever the content, so the time taken tells
// nothing about how much of a guess was right.
bool tokensEqual(const std::string& given, const std::string& expected);

// The "MirrorOrigins" text read: origins separated by spaces, each
// "scheme://host" or "scheme://host:port" (http or https, no path), kept
// exactly as written since a browser's Origin is compared byte for byte.
// Anything else, `null` and `*` above all, and any beyond the first
// kMaxMirrorOrigins (each request is compared with all), goes to `ignored`
// for a message.
inline constexpr size_t kMaxMirrorOrigins = 16;
struct mirrorOriginList {
  std::vector<std::string> allowed;
  std::vector<std::string> ignored;
};
mirrorOriginList parseMirrorOrigins(const std::string& text);

}  // namespace Murmurel
