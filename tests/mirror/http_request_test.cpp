// The mirror's request reader: what it takes, what it refuses, and that a
// request split anywhere reads the same once whole.
#include "mirror/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace Murmurel::test {

namespace {

using Murmurel::httpParseStatus;
using Murmurel::parseHttpRequest;

// The bytes go to the reader in one call. They are a std::string, not a char pointer, so a row can
// hold a zero byte and its length still counts what follows.
struct ParseCase {
  const char* name;
  std::string bytes;
  httpParseStatus status;
};

// Brings its own CRLF, so a row needs just one more CRLF after it to end the head.
const std::string kHost = "Host: 127.0.0.1:43160\r\n";

TEST(HttpRequest, TableOfRequests) {
  // Some rows are refused before their head ends: "bare LF before the end" is malformed and
  // "endless head" too large, where a reader waiting for the blank line would say incomplete.
  // "body too long" is judged by the announced 65 alone, with no body byte there. Two equal
  // lengths are refused just like differing ones. The zero byte is appended as a string of length
  // 1, because a literal turned into a string would stop at it.
  const ParseCase cases[] = {
      {"plain GET", "GET / HTTP/1.1\r\n" + kHost + "\r\n", httpParseStatus::complete},
      {"HTTP/1.0 with Host", "GET / HTTP/1.0\r\n" + kHost + "\r\n", httpParseStatus::complete},
      {"head not ended", "GET / HTTP/1.1\r\n" + kHost, httpParseStatus::incomplete},
      {"body not all there", "POST /press/1 HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\nab",
       httpParseStatus::incomplete},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", httpParseStatus::malformed},
      {"two Hosts", "GET / HTTP/1.1\r\n" + kHost + kHost + "\r\n", httpParseStatus::malformed},
      {"empty Host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", httpParseStatus::malformed},
      {"bare LF", "GET / HTTP/1.1\n" + kHost + "\n", httpParseStatus::malformed},
      {"bare LF before the end", "GET / HTTP/1.1\r\nHost: a\nb", httpParseStatus::malformed},
      {"folded header", "GET / HTTP/1.1\r\n" + kHost + " folded\r\n\r\n",
       httpParseStatus::malformed},
      {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", httpParseStatus::malformed},
      {"no colon", "GET / HTTP/1.1\r\n" + kHost + "nonsense\r\n\r\n", httpParseStatus::malformed},
      {"HTTP/2 version", "GET / HTTP/2.0\r\n" + kHost + "\r\n", httpParseStatus::malformed},
      {"lower-case version", "GET / http/1.1\r\n" + kHost + "\r\n", httpParseStatus::malformed},
      {"absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\n" + kHost + "\r\n",
       httpParseStatus::malformed},
      {"two spaces", "GET  / HTTP/1.1\r\n" + kHost + "\r\n", httpParseStatus::malformed},
      {"control byte in target", std::string("GET /\x01 HTTP/1.1\r\n") + kHost + "\r\n",
       httpParseStatus::malformed},
      {"high byte in a value", "GET / HTTP/1.1\r\n" + kHost + "X-A: \xc3\xa9\r\n\r\n",
       httpParseStatus::malformed},
      {"zero byte in a value",
       std::string("GET / HTTP/1.1\r\n") + kHost + "X-A: a" + std::string(1, '\0') + "\r\n\r\n",
       httpParseStatus::malformed},
      {"chunked body", "POST /press/1 HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n",
       httpParseStatus::malformed},
      {"length not a number", "POST /press/1 HTTP/1.1\r\n" + kHost + "Content-Length: -1\r\n\r\n",
       httpParseStatus::malformed},
      {"two lengths",
       "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n",
       httpParseStatus::malformed},
      {"two tokens",
       "POST / HTTP/1.1\r\n" + kHost + "X-Murmurel-Token: a\r\nX-Murmurel-Token: b\r\n\r\n",
       httpParseStatus::malformed},
      {"body too long", "POST /press/1 HTTP/1.1\r\n" + kHost + "Content-Length: 65\r\n\r\n",
       httpParseStatus::bodyTooLarge},
      {"head too long",
       "GET / HTTP/1.1\r\n" + kHost + "X-Pad: " + std::string(4100, 'a') + "\r\n\r\n",
       httpParseStatus::headTooLarge},
      {"endless head", "GET / HTTP/1.1\r\n" + kHost + "X-Pad: " + std::string(5000, 'a'),
       httpParseStatus::headTooLarge},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parseHttpRequest(c.bytes).status, c.status) << c.name;
  }
}

TEST(HttpRequest, TooManyHeaderLinesAreRefused) {
  std::string head = "GET / HTTP/1.1\r\n" + kHost;
  // Counts from 1 because the Host line is already one header line, so the head ends up with
  // exactly the permitted number. It is left without its blank line so that the same head can then
  // be tried with one line more.
  for (size_t i = 1; i < Murmurel::kMaxHeaderLines; ++i)
    head += "X-" + std::to_string(i) + ": 1\r\n";
  EXPECT_EQ(parseHttpRequest(head + "\r\n").status, httpParseStatus::complete);
  EXPECT_EQ(parseHttpRequest(head + "X-One-Too-Many: 1\r\n\r\n").status, httpParseStatus::headTooLarge);
}

// Many short header lines make a small request whose head is still too
// large: 431, as for a long head, and never the 413 of a large body.
TEST(HttpRequest, FortyHeaderLinesInFewBytesAreAHeadTooLarge) {
  // The sizes add up as 16 for the request line, 23 for Host, 16 for X-1, 8 lines of 8 bytes, 30
  // lines of 9 and the final 2: 391. The header lines are Host, X-1 and 38 more, so 40. The long
  // value of X-1 sets the total; changing it breaks the size check below.
  std::string bytes = "GET / HTTP/1.1\r\n" + kHost + "X-1: 123456789\r\n";
  for (int i = 2; i <= 39; ++i) bytes += "X-" + std::to_string(i) + ": 1\r\n";
  bytes += "\r\n";
  ASSERT_EQ(bytes.size(), 391u);
  EXPECT_EQ(parseHttpRequest(bytes).status, httpParseStatus::headTooLarge);
}

TEST(HttpRequest, KeepsWhatTheRouterNeeds) {
  // Header names come in mixed case, and the values have spaces or a tab around them, which must
  // be gone from the result. The last six bytes are a body of 3, "xyz", and the first 3 of
  // whatever comes next, so consumed must stop 3 short of the end.
  const std::string bytes =
      "POST /press/2?x=1 HTTP/1.1\r\nhost:  localhost:8080 \r\nORIGIN: http://localhost:8080\r\n"
      "x-murmurel-token:\tabc123\r\nContent-Length: 3\r\n\r\nxyzGET";
  Murmurel::httpParseResult result = parseHttpRequest(bytes);
  ASSERT_EQ(result.status, httpParseStatus::complete);
  EXPECT_EQ(result.request.method, "POST");
  EXPECT_EQ(result.request.path, "/press/2");
  EXPECT_EQ(result.request.query, "x=1");
  EXPECT_EQ(result.request.host, "localhost:8080");
  EXPECT_EQ(result.request.origin, std::optional<std::string>("http://localhost:8080"));
  EXPECT_EQ(result.request.token, std::optional<std::string>("abc123"));
  EXPECT_EQ(result.request.contentLength, 3u);
  // The body is counted; what follows is left alone.
  EXPECT_EQ(result.consumed, bytes.size() - 3);
}

TEST(HttpRequest, EverySplitReadsAsIncompleteThenTheSame) {
  const std::string bytes =
      "GET /state.json HTTP/1.1\r\n" + kHost + "Origin: http://127.0.0.1:43160\r\n\r\n";
  // Starts with the empty input and stops one byte short of the whole. Some cuts fall between a CR
  // and its LF; a lone CR at the end must count as not finished yet, not as malformed.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_EQ(parseHttpRequest(bytes.substr(0, cut)).status, httpParseStatus::incomplete) << cut;
  }
  EXPECT_EQ(parseHttpRequest(bytes).request.path, "/state.json");
}

}  // namespace

}  // namespace Murmurel::test
