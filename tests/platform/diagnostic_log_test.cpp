/*
 * Runs the diagnostic log against real files in a temporary folder and reads back what it wrote.
 * The log is shared by the whole process and queues its lines, so a test starts it, logs, and then
 * flushes or stops it before opening the file. The fixture stops it again after each test, which
 * keeps one test's log from running on into the next. The last test starts no log: it changes
 * environment variables and checks which default folder follows from them.
 */
#include "platform/diagnostic_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, not an error, so callers check the number of
// lines before they index into it.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode leaves a carriage return at the end of a line that was written with one. Taking
    // it off lets the same expectations hold for both kinds of line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "2026-12-18 20:10:09Z " in front of the text.
std::string textOf(const std::string& line) {
  // The stamp takes 20 characters and the space after it one more, so the text begins at index 21.
  // A failed EXPECT does not leave the function, hence the separate return before the indexing
  // below.
  EXPECT_GE(line.size(), 21u) << line;
  if (line.size() < 21) return {};
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[19], 'Z');
  return line.substr(21);
}

class DiagnosticLog : public ::testing::Test {
 protected:
  // Runs before the folder member is destroyed, so the log has stopped by then. One test has
  // already stopped the log itself, so a second stop must do no harm.
  void TearDown() override { platform::StopDiagnosticLog(); }

  // Called by the tests and not from SetUp, because some of them must log a line or put a file in
  // the way first. Neither "state" nor "murmurel" exists yet at this point.
  fs::path start() {
    const fs::path logFolder = folder.path() / "state" / "murmurel";
    platform::StartDiagnosticLog(logFolder.string());
    return logFolder / platform::kLogFileName;
  }

  TempFolder folder;
};

TEST_F(DiagnosticLog, WritesCleanStampedLinesIntoAFolderItMakes) {
  const fs::path file = start();
  EXPECT_EQ(fs::path(platform::DiagnosticLogFile()), file);
  platform::LogLine("first");
  // Each control character becomes one space: "\r\n" turns into two, and "\x01" with the space
  // after it also reads as two.
  platform::LogLine("broken\r\nline\twith\x01 controls");
  platform::LogLine(std::string(3000, 'x'));
  // A character of several bytes is not split by the cut.
  platform::LogLine(std::string(platform::kLogLineLimit - 1, 'y') + "\xC3\xA9");
  platform::FlushDiagnosticLog();

  std::vector<std::string> lines = linesOf(file);
  // Four calls, four lines: the line break inside the second text must not start a line of its
  // own.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(textOf(lines[0]), "first");
  EXPECT_EQ(textOf(lines[1]), "broken  line with  controls");
  EXPECT_EQ(textOf(lines[2]), std::string(platform::kLogLineLimit, 'x'));
  // The two-byte character would begin at the last byte allowed. Only half of it fits, so all of
  // it is dropped and the line ends one byte short of the limit.
  EXPECT_EQ(textOf(lines[3]), std::string(platform::kLogLineLimit - 1, 'y'));
}

// The stamp is the time of the line in UTC, as the C library writes it.
TEST_F(DiagnosticLog, StampsTheLineWithTheTimeInUtc) {
  auto utc = [](std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", std::gmtime(&seconds));
    return std::string(text);
  };
  const fs::path file = start();
  const std::string before = utc(std::chrono::system_clock::now());
  platform::LogLine("stamped");
  const std::string after = utc(std::chrono::system_clock::now());
  platform::FlushDiagnosticLog();

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 1u);
  const std::string stamp = lines[0].substr(0, 20);
  // The second may tick over between the two readings of the clock, so either one is accepted.
  EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not " << before << " or " << after;
}

TEST_F(DiagnosticLog, StateLinesOnlyWhenTheStateChanges) {
  const fs::path file = start();
  for (const char* state : {"a", "a", "b", "b", "b", "a"}) platform::LogState("one", state);
  platform::LogState("two", "a");  // another topic has its own last state
  platform::FlushDiagnosticLog();
  std::vector<std::string> texts;
  for (const std::string& line : linesOf(file)) texts.push_back(textOf(line));
  // The six states of "one" shrink to a, b, a, since a return to an earlier state is a change as
  // well. The last "a" is the first state of "two".
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "a", "a"}));
}

TEST_F(DiagnosticLog, RotatesAndStaysBounded) {
  const fs::path file = start();
  const std::string filler(200, 'f');
  // With stamp and number a line takes about 225 bytes, so the loop writes some 450,000 bytes.
  // That total must stay well above kLogFileLimit, or no older file appears.
  for (int i = 0; i < 2000; ++i) {
    platform::LogLine(filler + std::to_string(i));
    // Keeps the queue from filling: this test is about the files.
    if (i % 100 == 99) platform::FlushDiagnosticLog();
  }
  platform::FlushDiagnosticLog();
  ASSERT_TRUE(fs::exists(file));
  const fs::path older = file.string() + ".1";
  ASSERT_TRUE(fs::exists(older));
  EXPECT_LE(fs::file_size(file), platform::kLogFileLimit);
  EXPECT_LE(fs::file_size(older), platform::kLogFileLimit);
  // The older file must be more than half full, which shows that rotation waits for the file to
  // fill.
  EXPECT_GT(fs::file_size(older), platform::kLogFileLimit / 2);
  std::vector<std::string> lines = linesOf(file);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(textOf(lines.back()), filler + "1999");
  // Only the two files: nothing else grows.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 2);
}

TEST_F(DiagnosticLog, AFolderThatCannotBeMadeLosesTheLinesAndNothingElse) {
  // A file where the folder should be: unwritable for root too.
  const fs::path blocker = folder.path() / "state";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // log tries to make its folder.
  std::ofstream(blocker) << "not a folder";
  const fs::path file = start();
  for (int i = 0; i < 2000; ++i) platform::LogLine("lost");  // fills the queue, too
  platform::FlushDiagnosticLog();
  EXPECT_FALSE(fs::exists(file.parent_path()));
  EXPECT_TRUE(fs::is_regular_file(blocker));
}

TEST_F(DiagnosticLog, LinesWhileNotStartedAreDropped) {
  // Logged before the start, this line must be dropped and not kept for later, so "after" is the
  // only line in the file.
  platform::LogLine("before");
  const fs::path file = start();
  platform::LogLine("after");
  platform::StopDiagnosticLog();  // writes what is queued
  platform::LogLine("stopped");
  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(textOf(lines[0]), "after");
  EXPECT_TRUE(platform::DiagnosticLogFile().empty());
}

// The variables are read at the call; each case sets them and puts them back.
TEST(DiagnosticLogFolder, FollowsTheSystemsStateFolder) {
#ifdef _WIN32
  struct FolderCase {
    std::optional<std::string> localAppData;
    std::string expected;
  } cases[] = {
      {std::string("C:\\users\\someone\\AppData\\Local"),
       "C:\\users\\someone\\AppData\\Local\\Murmurel"},
      {std::string("C:\\data\\"), "C:\\data\\Murmurel"},
  };
  const std::optional<std::string> saved = platform::EnvironmentValue("LOCALAPPDATA");
  for (const FolderCase& c : cases) {
    platform::SetEnvironmentValue("LOCALAPPDATA", c.localAppData);
    EXPECT_EQ(platform::DefaultLogFolder(), c.expected);
  }
  // Without the variable, the shell's own answer for the same folder.
  platform::SetEnvironmentValue("LOCALAPPDATA", std::nullopt);
  EXPECT_NE(platform::DefaultLogFolder().find("\\Murmurel"), std::string::npos);
  platform::SetEnvironmentValue("LOCALAPPDATA", saved);
#else
  // A variable set to nullopt is unset, one set to "" is present but empty, and both fall back to
  // the home folder. So does a relative state path. With neither variable the answer is an empty
  // string.
  struct FolderCase {
    std::optional<std::string> state;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {std::string("/var/state"), std::string("/home/u"), "/var/state/murmurel"},
      {std::string("relative/state"), std::string("/home/u"), "/home/u/.local/state/murmurel"},
      {std::nullopt, std::string("/home/u"), "/home/u/.local/state/murmurel"},
      {std::string(""), std::string("/home/u"), "/home/u/.local/state/murmurel"},
      {std::nullopt, std::nullopt, ""},
  };
  // Kept as optionals, so a variable that was unset before the test is unset again afterwards. The
  // loop uses EXPECT, so a failing case still reaches the lines that put the values back.
  const std::optional<std::string> savedState = platform::EnvironmentValue("XDG_STATE_HOME");
  const std::optional<std::string> savedHome = platform::EnvironmentValue("HOME");
  for (const FolderCase& c : cases) {
    platform::SetEnvironmentValue("XDG_STATE_HOME", c.state);
    platform::SetEnvironmentValue("HOME", c.home);
    EXPECT_EQ(platform::DefaultLogFolder(), c.expected);
  }
  platform::SetEnvironmentValue("XDG_STATE_HOME", savedState);
  platform::SetEnvironmentValue("HOME", savedHome);
#endif
}

}  // namespace

}  // namespace Murmurel::test
