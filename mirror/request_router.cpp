#include "mirror/request_router.h"

#include "mirror/page_facts.h"

namespace Murmurel {

namespace {

bool hostIsOurs(const std::string& host, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return equalsIgnoringCase(host, "127.0.0.1" + suffix) ||
         equalsIgnoringCase(host, "localhost" + suffix);
}

bool originIsOurs(const std::string& origin, uint16_t port) {
  return hostIsOurs(origin.rfind("http://", 0) == 0 ? origin.substr(7) : std::string(), port);
}

routeDecision refuse(int status) {
  routeDecision decision;
  decision.status = status;
  return decision;
}

routeDecision accept(mirrorRoute route) {
  routeDecision decision;
  decision.route = route;
  decision.status = 200;
  return decision;
}

}  // namespace

bool tokensEqual(const std::string& given, const std::string& expected) {
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0 && !expected.empty();
}

routeDecision routeRequest(const httpRequest& request, const routerIdentity& identity) {
  if (!hostIsOurs(request.host, identity.port)) return refuse(421);
  if (request.origin && !originIsOurs(*request.origin, identity.port)) return refuse(403);

  const std::string& path = request.path;
  if (request.method == "GET") {
    if (path == "/") return accept(mirrorRoute::page);
    if (path == "/mirror.js") return accept(mirrorRoute::script);
    if (path == "/mirror.css") return accept(mirrorRoute::style);
    if (path == "/favicon.ico") return accept(mirrorRoute::favicon);
    if (path == "/stream") return accept(mirrorRoute::stream);
    if (path == "/state.json") return accept(mirrorRoute::state);
    if (path == "/channel") return accept(mirrorRoute::channelPage);
    if (path == "/channel.js") return accept(mirrorRoute::channelScript);
    if (path == "/channel.css") return accept(mirrorRoute::channelStyle);
  }
  bool pressPath =
      path.size() == 8 && path.compare(0, 7, "/press/") == 0 && path[7] >= '1' &&
      path[7] < '1' + kMirrorButtons;
  if (pressPath) {
    if (request.method != "POST") return refuse(405);
    if (!request.token || !tokensEqual(*request.token, identity.token)) return refuse(403);
    routeDecision decision = accept(mirrorRoute::press);
    decision.status = 204;
    decision.button = path[7] - '1';
    return decision;
  }
  if (path == "/" || path == "/mirror.js" || path == "/mirror.css" || path == "/favicon.ico" ||
      path == "/stream" || path == "/state.json" || path == "/channel" || path == "/channel.js" ||
      path == "/channel.css") {
    return refuse(405);
  }
  return refuse(404);
}

}  // namespace Murmurel
