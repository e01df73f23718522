// clientquery_sim as the demo and the Windows build's tests run it: a
// program of its own that says its port, advances the world by itself and
// tells every clientupdate it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/library.h"
#include "platform/process.h"
#include "tests/sim/clientquery_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {
namespace {

// Starts the simulator as a child process on a scenario file in a temporary folder and judges it
// from outside, by its log, its socket and its exit code. The log comes first: waitFor polls it
// through readFile until the port is there, and only then can a client connect. After that the
// client logs in, sees an event and sends an update, which has to turn up in the same log.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file holds `text`; the file's content then.
std::string waitFor(const std::filesystem::path& path, const std::string& text) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string content;
  // A log that doesn't exist yet reads as empty, so this also covers the program's start. After
  // ten seconds the content comes back without the text, and the caller's own checks have to
  // notice.
  while ((content = readFile(path)).find(text) == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return content;
}

TEST(ClientQueryProgram, ServesTheScenarioAndTellsEveryClientUpdate) {
  TempFolder folder;
  const std::filesystem::path scenario = folder.path() / "scenario.txt";
  const std::filesystem::path log = folder.path() / "log.txt";
  std::ofstream(scenario) << "server \"Program Server\"\nat 5 join 8 Bob channel 1\n";
  platform::ChildProcess program = platform::ChildProcess::Start(
      platform::ProgramDirectory() + MURMUREL_CQSIM_FILE,
      {scenario.string(), "0", "PROG-RAMK-EY00-0000", "--interval", "20", "--log", log.string()});
  ASSERT_TRUE(program.IsValid());
  std::string said = waitFor(log, "\n");
  ASSERT_EQ(said.rfind("port ", 0), 0u) << said;
  const int port = std::stoi(said.substr(5));

  cqTestClient client;
  ASSERT_TRUE(client.connect(static_cast<uint16_t>(port)));
  client.logIn("PROG-RAMK-EY00-0000");
  // The program's own polls bring Bob in: on a slow machine already before
  // this answer, among its lines (which carry the events that came first).
  const std::string bobEnters = "notifycliententerview schandlerid=1 cfid=0 ctid=1 reasonid=0 clid=8 ";
  std::vector<std::string> answer = client.ask("servervariable virtualserver_name");
  const auto isEvent = [](const std::string& line) { return line.rfind("notify", 0) == 0; };
  const bool enteredFirst = std::any_of(answer.begin(), answer.end(), [&](const std::string& line) {
    return line.rfind(bobEnters, 0) == 0;
  });
  answer.erase(std::remove_if(answer.begin(), answer.end(), isEvent), answer.end());
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer.front(), "virtualserver_name=Program\\sServer");
  if (!enteredFirst) {
    EXPECT_TRUE(client.readUntil(bobEnters));
  }
  EXPECT_EQ(client.ask("clientupdate client_output_muted=1").back(), "error id=0 msg=ok");
  said = waitFor(log, "clientupdate");
  EXPECT_NE(said.find("\nclientupdate schandlerid=1 client_output_muted=1\n"), std::string::npos) << said;
  EXPECT_TRUE(program.Kill());
}

TEST(ClientQueryProgram, AScenarioThatDoesNotLoadEndsItWithTheReason) {
  TempFolder folder;
  const std::filesystem::path scenario = folder.path() / "scenario.txt";
  std::ofstream(scenario) << "server Fine\ncq split never\n";
  platform::ChildProcess program = platform::ChildProcess::Start(
      platform::ProgramDirectory() + MURMUREL_CQSIM_FILE, {scenario.string(), "0", "-"});
  ASSERT_TRUE(program.IsValid());
  // The result is an optional, so an empty one fails here just as another exit code does.
  EXPECT_EQ(program.WaitForExit(10000), std::optional<int>(1));
}

}  // namespace
}  // namespace Murmurel::test
