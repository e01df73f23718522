// The mirror seen by another local user: a process of another uid gets 403
// for every request, and with it no page, no token, no state and no press;
// the log names that user once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mirror/mirror_server.h"
#include "platform/diagnostic_log.h"
#include "tests/support/http_exchange.h"
#include "tests/support/other_user_posix.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(MirrorOtherUser, GetsForbiddenAndNothingElse) {
  TempFolder folder;
  platform::StartDiagnosticLog((folder.path() / "log").string());
  Murmurel::mirrorServer server(0);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  const uint16_t port = server.port();
  const std::string token = server.token();
  // Carries the server's real token, so a 403 for it can only come from who is asking, not from a
  // missing or wrong token.
  const std::string press = requestText("POST", "/press/1", port, "X-Murmurel-Token: " + token + "\r\n");
  struct request {
    const char* name;
    std::string bytes;
  };
  const request requests[] = {
      {"the page", requestText("GET", "/", port)},
      {"the state", requestText("GET", "/state.json", port)},
      {"the stream", requestText("GET", "/stream", port)},
      {"a press with the token", press},
  };
  for (const request& r : requests) {
    SCOPED_TRACE(r.name);
    std::string whyNot;
    std::unique_ptr<OtherUserSocket> theirs = OtherUserSocket::connect(port, r.bytes, whyNot);
    if (!theirs) {
      // GTEST_SKIP returns from the test at once, so the log has to be stopped here; the stop at
      // the end is not reached.
      platform::StopDiagnosticLog();
      GTEST_SKIP() << whyNot;
    }
    const HttpReply reply = parseReply(theirs->finish(), true);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, "Forbidden\n");
    // The body was compared whole just above, which leaves only the head to search for the token.
    EXPECT_EQ(reply.head.find(token), std::string::npos);
    // Read after each request, so a refused press that still got through would show up in its own
    // round.
    EXPECT_EQ(server.ReadSoftButtons(), 0u);
  }
  // The user it runs as is served as before.
  EXPECT_EQ(pageToken(port), token);
  EXPECT_EQ(exchangeHttp(port, press).status, 204);
  // The same bytes now register, which shows that the zeros in the loop came from the refusal and
  // not from a malformed press.
  EXPECT_EQ(server.ReadSoftButtons(), 1u);
  server.stop();
  // The file is read back next, so lines still waiting to be written must reach it first.
  platform::FlushDiagnosticLog();
  std::ifstream in(folder.path() / "log" / platform::kLogFileName, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  platform::StopDiagnosticLog();
  // Four connections were refused, yet the line may appear only once for this uid.
  EXPECT_EQ(occurrences(log.str(), "browser mirror: refused a connection of another user (uid " +
                                       std::to_string(kOtherUid) + "): 403, nothing served"),
            1u)
      << log.str();
  EXPECT_EQ(occurrences(log.str(), "cannot be checked"), 0u) << log.str();
}

}  // namespace

}  // namespace Murmurel::test
