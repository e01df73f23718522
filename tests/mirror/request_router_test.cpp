// Which requests the mirror serves: Host first, then Origin, then the
// route; a press needs POST and the run's token.
#include "mirror/request_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using Murmurel::mirrorRoute;

// The Host and Origin strings in the tables spell this number out, so changing it here means
// changing them too, or the rows meant to pass turn into refusals.
constexpr uint16_t kPort = 43160;
// The refused tokens are cut from this one. Dropping the first character and adding a "0" keeps
// the length at 32 but changes the character at each position, while the first 8 characters alone
// test a right beginning with the wrong length.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// One request and the answer expected for it. An origin or token of nullopt means the request
// carries none, which is not the same as the text "null" that one row sends as its origin.
struct RouteCase {
  const char* name;
  std::string method, path, host;
  std::optional<std::string> origin, token;
  mirrorRoute route;
  int status;
};

// Apart from the allowed rows, most requests have a single fault, so the status tells which check
// refused them: 421 for the host, 403 for the origin or token, 405 for the method, 404 for the
// path.
TEST(RequestRouter, TableOfDecisions) {
  const std::string ours = "127.0.0.1:43160";
  const std::optional<std::string> none;
  const RouteCase cases[] = {
      {"page", "GET", "/", ours, none, none, mirrorRoute::page, 200},
      {"page by localhost", "GET", "/", "LocalHost:43160", none, none, mirrorRoute::page, 200},
      {"stream", "GET", "/stream", ours, none, none, mirrorRoute::stream, 200},
      {"state", "GET", "/state.json", ours, std::string("http://127.0.0.1:43160"), none,
       mirrorRoute::state, 200},
      {"script", "GET", "/mirror.js", ours, none, none, mirrorRoute::script, 200},
      {"rebinding host", "GET", "/state.json", "attacker.example:43160", none, none,
       mirrorRoute::refused, 421},
      {"host without port", "GET", "/", "127.0.0.1", none, none, mirrorRoute::refused, 421},
      {"host with another port", "GET", "/", "127.0.0.1:80", none, none, mirrorRoute::refused, 421},
      {"host of another loopback", "GET", "/", "127.0.0.2:43160", none, none, mirrorRoute::refused,
       421},
      {"rebinding host with the token", "POST", "/press/1", "evil.test:43160", none, kToken,
       mirrorRoute::refused, 421},
      {"foreign origin", "GET", "/state.json", ours, std::string("http://evil.test"), none,
       mirrorRoute::refused, 403},
      {"https origin of ours", "GET", "/", ours, std::string("https://127.0.0.1:43160"), none,
       mirrorRoute::refused, 403},
      {"null origin", "POST", "/press/1", ours, std::string("null"), kToken, mirrorRoute::refused,
       403},
      {"foreign origin with the token", "POST", "/press/1", ours, std::string("http://evil.test"),
       kToken, mirrorRoute::refused, 403},
      {"press", "POST", "/press/1", ours, std::string("http://localhost:43160"), kToken,
       mirrorRoute::press, 204},
      {"press without token", "POST", "/press/1", ours, none, none, mirrorRoute::refused, 403},
      {"press with a wrong token", "POST", "/press/1", ours, none, kToken.substr(1) + "0",
       mirrorRoute::refused, 403},
      {"press with a prefix of the token", "POST", "/press/1", ours, none, kToken.substr(0, 8),
       mirrorRoute::refused, 403},
      {"press by GET", "GET", "/press/1", ours, none, kToken, mirrorRoute::refused, 405},
      {"button 5", "POST", "/press/5", ours, none, kToken, mirrorRoute::refused, 404},
      {"button 0", "POST", "/press/0", ours, none, kToken, mirrorRoute::refused, 404},
      {"POST to the page", "POST", "/", ours, none, kToken, mirrorRoute::refused, 405},
      {"unknown path", "GET", "/etc/passwd", ours, none, none, mirrorRoute::refused, 404},
      {"channel view", "GET", "/channel", ours, none, none, mirrorRoute::channelPage, 200},
      {"channel script", "GET", "/channel.js", ours, none, none, mirrorRoute::channelScript, 200},
      {"channel style", "GET", "/channel.css", ours, std::string("http://127.0.0.1:43160"), none,
       mirrorRoute::channelStyle, 200},
      {"channel view by a rebinding host", "GET", "/channel", "evil.test:43160", none, none,
       mirrorRoute::refused, 421},
      {"channel view from a foreign origin", "GET", "/channel", ours,
       std::string("http://evil.test"), none, mirrorRoute::refused, 403},
      {"POST to the channel view", "POST", "/channel", ours, none, kToken, mirrorRoute::refused,
       405},
      {"channel view's sub-path", "GET", "/channel/x", ours, none, none, mirrorRoute::refused, 404},
  };
  // Each row gets a new request, so an origin or token from one row cannot leak into the next.
  for (const RouteCase& c : cases) {
    Murmurel::httpRequest request;
    request.method = c.method;
    request.path = c.path;
    request.host = c.host;
    request.origin = c.origin;
    request.token = c.token;
    // The identity holds just the port and the token here. The list of extra origins is left out,
    // so the server's own origins are the ones that can pass.
    Murmurel::routeDecision decision =
        Murmurel::routeRequest(request, Murmurel::routerIdentity{kPort, kToken});
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
    // says which one it was.
    EXPECT_EQ(decision.route, c.route) << c.name;
    EXPECT_EQ(decision.status, c.status) << c.name;
  }
}

TEST(RequestRouter, AnAllowedOriginReadsTheFeedsAndNothingElse) {
  // The identity below takes the address of this list, so the list has to outlive each
  // routeRequest call that uses it.
  const std::vector<std::string> allowed = {"http://localhost:8080", "https://overlay.test"};
  const Murmurel::routerIdentity identity{kPort, kToken, &allowed};
  struct OriginCase {
    std::string method, path, origin;
    int status;
    std::string granted;
  };
  // A listed origin is granted on GET of /state.json and /stream, and the grant repeats that
  // origin. Elsewhere it gets 403, even on /nothing, where a request without an origin would get
  // 404. The match is exact: capital letters or a closing slash are enough to refuse. The server's
  // own origin still gets its pages, with an empty grant.
  const OriginCase cases[] = {
      {"GET", "/state.json", "http://localhost:8080", 200, "http://localhost:8080"},
      {"GET", "/stream", "https://overlay.test", 200, "https://overlay.test"},
      {"GET", "/", "http://localhost:8080", 403, ""},
      {"GET", "/favicon.ico", "http://localhost:8080", 403, ""},
      {"GET", "/channel", "http://localhost:8080", 403, ""},
      {"GET", "/channel.js", "https://overlay.test", 403, ""},
      {"GET", "/channel.css", "http://localhost:8080", 403, ""},
      {"GET", "/channel", "http://127.0.0.1:43160", 200, ""},
      {"POST", "/press/2", "http://localhost:8080", 403, ""},
      {"POST", "/state.json", "http://localhost:8080", 403, ""},
      {"GET", "/nothing", "http://localhost:8080", 403, ""},
      {"GET", "/state.json", "http://LOCALHOST:8080", 403, ""},
      {"GET", "/state.json", "http://localhost:8080/", 403, ""},
      {"GET", "/state.json", "null", 403, ""},
      {"GET", "/", "http://127.0.0.1:43160", 200, ""},
  };
  for (const OriginCase& c : cases) {
    Murmurel::httpRequest request;
    request.method = c.method;
    request.path = c.path;
    request.host = "127.0.0.1:43160";
    request.origin = c.origin;
    // The right token goes with each request, so the 403 for POST /press/2 can come from the
    // origin alone.
    request.token = kToken;
    const Murmurel::routeDecision decision = Murmurel::routeRequest(request, identity);
    EXPECT_EQ(decision.status, c.status) << c.method << " " << c.path << " from " << c.origin;
    // Checked for refused rows as well: a refusal must not carry a grant.
    EXPECT_EQ(decision.corsOrigin, c.granted) << c.method << " " << c.path << " from " << c.origin;
  }
}

// The eleven words end up in two lists, three allowed and eight ignored, each in the order of the
// input. The double space adds no empty word. An origin written in capitals is ignored rather than
// lowered, and one with a path, without a host or without a scheme is ignored too.
TEST(RequestRouter, OnlyOriginsAreAllowed) {
  const Murmurel::mirrorOriginList list = Murmurel::parseMirrorOrigins(
      "http://localhost:8080  https://[::1]:9000 null * http://a.test/path file:// http:// "
      "localhost:8080 http://:80 http://LOCALHOST:8080 http://b.test");
  EXPECT_EQ(list.allowed,
            (std::vector<std::string>{"http://localhost:8080", "https://[::1]:9000", "http://b.test"}));
  EXPECT_EQ(list.ignored, (std::vector<std::string>{"null", "*", "http://a.test/path", "file://",
                                                    "http://", "localhost:8080", "http://:80",
                                                    "http://LOCALHOST:8080"}));
  // Twenty different well-formed origins, so the limit is the one reason to turn any away. Twenty
  // has to stay above kMaxMirrorOrigins, or nothing is left over to be counted as ignored.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "http://h" + std::to_string(i) + ".test ";
  const Murmurel::mirrorOriginList bounded = Murmurel::parseMirrorOrigins(many);
  EXPECT_EQ(bounded.allowed.size(), Murmurel::kMaxMirrorOrigins);
  EXPECT_EQ(bounded.ignored.size(), 20u - Murmurel::kMaxMirrorOrigins);
}

TEST(RequestRouter, PressPicksTheButton) {
  for (int button = 1; button <= 4; ++button) {
    Murmurel::httpRequest request;
    request.method = "POST";
    request.path = "/press/" + std::to_string(button);
    request.host = "127.0.0.1:43160";
    request.token = kToken;
    // Paths count buttons from 1 and the decision counts from 0: "/press/3" gives button 2.
    EXPECT_EQ(Murmurel::routeRequest(request, {kPort, kToken}).button, button - 1);
  }
}

TEST(RequestRouter, AnEmptyTokenNeverMatches) {
  // Two empty strings are equal as text, yet must not count as a match, or a request with an empty
  // token would fit an identity whose token is empty. The second check shows that the function
  // does not simply refuse everything.
  EXPECT_FALSE(Murmurel::tokensEqual("", ""));
  EXPECT_TRUE(Murmurel::tokensEqual(kToken, kToken));
}

}  // namespace

}  // namespace Murmurel::test
