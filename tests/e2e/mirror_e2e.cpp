// The program with "/Mirror=PORT" as a process (murmurel.exe under Wine on
// the Windows build): it serves the page, the frame stream and
// /state.json on 127.0.0.1, refuses a foreign Host and a press without the
// token, and a press with the token toggles the mute once; the origin its
// /MirrorOrigins= switch names reads the state and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/socket.h"
#include "tests/e2e/applet_run.h"
#include "tests/support/http_exchange.h"

namespace Murmurel::test {

namespace {

// A port that was free a moment ago.
uint16_t freePort() {
  std::string error;
  // Port 0 lets the system choose. The probe is gone once the function returns, so the program
  // under test can listen there. Both tests stop if they get 0.
  platform::Socket probe = platform::Socket::ListenLoopback(0, error);
  return probe.LocalPort();
}

// A file that does not exist reads as an empty string, which the check for no press relies on
// before anything has been logged.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Names the flags log through this process's environment for as long as it lives. The destructor
// passes nullopt, not an earlier value, so a setting made outside the test is not put back.
class FlagsLog {
 public:
  explicit FlagsLog(std::filesystem::path file) : file_(std::move(file)) {
    platform::SetEnvironmentValue("MURMUREL_TS_FLAGS_LOG", file_.string());
  }
  ~FlagsLog() { platform::SetEnvironmentValue("MURMUREL_TS_FLAGS_LOG", std::nullopt); }
  std::string text() const { return fileText(file_); }

 private:
  std::filesystem::path file_;
};

TEST(Mirror, TheProgramServesRefusesAndPresses) {
  const uint16_t port = freePort();
  ASSERT_NE(port, 0);
  AppletRun run(RunSetup{"server \"Mirror Server\"\njoin 2 Alice channel 1\n",
                         "",
                         {"/Mirror=" + std::to_string(port),
                          "/MirrorOrigins=http://localhost:8080"}});
  // Comes after run, whose folder it needs, and before run.start(), so that the started program
  // can inherit the variable.
  FlagsLog flags(run.folder() / "flags.log");
  ASSERT_TRUE(run.start());

  // Generous: the first start of a program under Wine is slow.
  HttpReply state;
  // Waits for the server's name, not just for a 200, since the state may be served before the
  // applet has connected. After 600 tries the last reply goes to the checks below.
  for (int i = 0; i < 600; ++i) {
    state = exchangeHttp(port, requestText("GET", "/state.json", port));
    if (state.body.find("Mirror Server") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state.status, 200);
  EXPECT_NE(state.body.find("\"connected\":true"), std::string::npos) << state.body;
  // Lobby counts 2: the user and Alice, the one member the scenario adds.
  EXPECT_NE(state.body.find("\"lines\":[\"Mirror Server\",\"Lobby (2)\""), std::string::npos)
      << state.body;

  HttpReply page = exchangeHttp(port, requestText("GET", "/", port));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<canvas id=\"lcd\""), std::string::npos);

  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  std::string received;
  // The blank line ends an event, so this reads up to an event whose JSON closes with a string
  // ending in "=".
  EXPECT_TRUE(readUntil(stream, "=\"}\n\n", 10000, received));
  EXPECT_NE(received.find("event: frame"), std::string::npos);
  EXPECT_NE(received.find("\"priority\":128"), std::string::npos);

  // Path and port are those of the accepted request, so only the Host name can account for the
  // 421.
  const std::string foreign =
      "GET /state.json HTTP/1.1\r\nHost: rebind.example:" + std::to_string(port) + "\r\n\r\n";
  EXPECT_EQ(exchangeHttp(port, foreign).status, 421);

  const std::string allowed = "Origin: http://localhost:8080\r\n";
  HttpReply overlay = exchangeHttp(port, requestText("GET", "/state.json", port, allowed));
  EXPECT_EQ(overlay.status, 200);
  // The line breaks on both sides make the whole header line match, so a wildcard or a longer
  // origin would fail.
  EXPECT_NE(overlay.head.find("\r\nAccess-Control-Allow-Origin: http://localhost:8080\r\n"),
            std::string::npos)
      << overlay.head;
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/", port, allowed)).status, 403);
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/state.json", port,
                                           "Origin: http://127.0.0.1:8080\r\n"))
                .status,
            403);
  EXPECT_EQ(exchangeHttp(port, requestText("POST", "/press/1", port)).status, 403);
  // Gives a wrongly accepted press time to reach the log; checked at once, the log could be empty
  // merely because it was early.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(flags.text(), "");

  std::optional<std::string> token = pageToken(port);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(exchangeHttp(
                port, requestText("POST", "/press/1", port, "X-Murmurel-Token: " + *token + "\r\n"))
                .status,
            204);
  std::string written;
  // Waits up to about 10 s for the first entry, then half a second more so that a second toggle
  // would show.
  for (int i = 0; i < 100 && written.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    written = flags.text();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The whole file is compared, so a second line fails too. 16 is 0x10, the flag that the channel
  // view test gives Alice and sees reported as micMuted.
  EXPECT_EQ(flags.text(), "tsrSetPlayerFlags 16\n");
}

// The channel view through the program: its page carries no token, and
// while a stream is open the state events list the channel with each
// member's states.
TEST(Mirror, TheProgramServesTheChannelView) {
  const uint16_t port = freePort();
  ASSERT_NE(port, 0);
  AppletRun run(RunSetup{"server \"Channel Server\"\njoin 2 Alice channel 1 flags 0x10\n"
                         "join 3 Bob channel 1\nspeak 2 on\n",
                         "",
                         {"/Mirror=" + std::to_string(port)}});
  ASSERT_TRUE(run.start());
  HttpReply view;
  for (int i = 0; i < 600; ++i) {
    view = exchangeHttp(port, requestText("GET", "/channel", port));
    if (view.status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("/channel.js"), std::string::npos) << view.body;
  std::optional<std::string> token = pageToken(port);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(view.body.find(*token), std::string::npos);
  EXPECT_EQ(exchangeHttp(port, requestText("GET", "/channel.js", port)).status, 200);

  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  ASSERT_TRUE(sendAll(stream, requestText("GET", "/stream", port)));
  // Alice's flags 0x10 give micMuted and "speak 2 on" gives speaking. The text runs on into Bob's
  // entry to check that he follows her directly; his own states are not compared.
  const std::string alice =
      "{\"id\":2,\"name\":\"Alice\",\"self\":false,\"speaking\":true,\"micMuted\":true,"
      "\"speakerMuted\":false,\"away\":false},{\"id\":3,\"name\":\"Bob\",";
  std::string received;
  // Earlier events may lack these members, so it reads on for up to 30 s until one has them.
  EXPECT_TRUE(readUntil(stream, alice, 30000, received)) << received;
}

}  // namespace

}  // namespace Murmurel::test
