// What the mirror does with one well-formed request. The checks come in a
// fixed order: the Host (DNS rebinding: 421), the Origin (another site:
// 403), then the route; a press also needs the run's token in
// X-Murmurel-Token (403 without it). Pure, so it is tested and fuzzed
// together with the parser.
#pragma once

#include <cstdint>
#include <string>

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

struct routeDecision {
  mirrorRoute route = mirrorRoute::refused;
  int status = 400;  // the answer's status code when refused
  int button = -1;   // 0 to 3 for a press
};

struct routerIdentity {
  uint16_t port = 0;
  std::string token;
};

routeDecision routeRequest(const httpRequest& request, const routerIdentity& identity);

// Compares the whole length whatever the content, so the time taken tells
// nothing about how much of a guess was right.
bool tokensEqual(const std::string& given, const std::string& expected);

}  // namespace Murmurel
