#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace Murmurel::test {

namespace {

using platform::Terminal;

std::unique_ptr<Terminal> pipeTerminal() {
  std::unique_ptr<Terminal> terminal = Terminal::OpenPipeForTesting();
  EXPECT_NE(terminal, nullptr);
  return terminal;
}

TEST(Terminal, APipeIsNoTerminalAndRefusesRawMode) {
  std::unique_ptr<Terminal> pipe = pipeTerminal();
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(pipe->IsTerminal());
  {
    Terminal::RawMode raw(*pipe);
    EXPECT_FALSE(raw.IsActive());
  }
  // A refused raw mode leaves nothing behind to undo, and the pipe still works.
  ASSERT_TRUE(pipe->Write("k"));
  EXPECT_EQ(pipe->ReadKey(0), 'k');
}

// A terminal that cannot tell its width says 0, which the emulator view
// reads as "draw it whole" rather than as a terminal too narrow.
TEST(Terminal, APipeHasNoWidth) {
  std::unique_ptr<Terminal> pipe = pipeTerminal();
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->Columns(), 0);
}

TEST(Terminal, KeyReadWaitsForTheTimeoutWhenNothingIsTyped) {
  std::unique_ptr<Terminal> pipe = pipeTerminal();
  ASSERT_NE(pipe, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pipe->ReadKey(120), -1);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // Some slack below for coarse system ticks; far above only so a hang fails.
  EXPECT_GE(waited.count(), 90);
  EXPECT_LT(waited.count(), 10000);
  EXPECT_EQ(pipe->ReadKey(0), -1);
}

TEST(Terminal, KeysComeOneByOneInOrderAsUnsignedBytes) {
  std::unique_ptr<Terminal> pipe = pipeTerminal();
  ASSERT_NE(pipe, nullptr);
  // '\xC3' would be negative as a plain char and look like "no key".
  ASSERT_TRUE(pipe->Write(std::string("1c\xC3\0s", 5)));
  const int expected[] = {'1', 'c', 0xC3, 0, 's'};
  for (int key : expected) EXPECT_EQ(pipe->ReadKey(1000), key);
  EXPECT_EQ(pipe->ReadKey(0), -1);
}

// A pseudo-terminal stands in for the person at the keyboard, so the modes
// are tried on a real terminal in every run, with or without one around
// the test program.
class TerminalOnPseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    pty = Terminal::OpenPseudoTerminalForTesting();
    if (pty.terminal == nullptr) GTEST_SKIP() << "no pseudo-terminal on this build";
    ASSERT_NE(pty.peer, nullptr);
  }
  // What the person's end shows: every byte until none came for `quiet`
  // milliseconds.
  std::string shown(uint32_t quiet) {
    std::string text;
    for (int key = pty.peer->ReadKey(quiet); key >= 0; key = pty.peer->ReadKey(quiet)) {
      text.push_back(static_cast<char>(key));
    }
    return text;
  }
  Terminal::PseudoTerminalForTesting pty;
};

TEST_F(TerminalOnPseudoTerminal, RawModeGivesEachKeyAtOnceWithoutEcho) {
  EXPECT_TRUE(pty.terminal->IsTerminal());
  Terminal::RawMode raw(*pty.terminal);
  ASSERT_TRUE(raw.IsActive());
  ASSERT_TRUE(pty.peer->Write("k"));
  EXPECT_EQ(pty.terminal->ReadKey(5000), 'k');  // no Enter needed
  EXPECT_EQ(shown(100), "");                    // nothing echoed
}

TEST_F(TerminalOnPseudoTerminal, TheLastRawModeGoingBringsLineEditingAndEchoBack) {
  {
    Terminal::RawMode outer(*pty.terminal);
    ASSERT_TRUE(outer.IsActive());
    {
      Terminal::RawMode inner(*pty.terminal);
      EXPECT_TRUE(inner.IsActive());
    }
    // The inner one going leaves the terminal raw for the outer one.
    ASSERT_TRUE(pty.peer->Write("a"));
    EXPECT_EQ(pty.terminal->ReadKey(5000), 'a');
    EXPECT_EQ(shown(100), "");
  }
  // Back to the modes of before: the key is echoed and waits for Enter.
  ASSERT_TRUE(pty.peer->Write("b"));
  EXPECT_EQ(shown(200), "b");
  EXPECT_EQ(pty.terminal->ReadKey(0), -1);
  ASSERT_TRUE(pty.peer->Write("\r"));
  EXPECT_EQ(pty.terminal->ReadKey(5000), 'b');
  EXPECT_EQ(pty.terminal->ReadKey(5000), '\n');
}

TEST_F(TerminalOnPseudoTerminal, RawModeLeavesCtrlCToTheTerminal) {
  Terminal::RawMode raw(*pty.terminal);
  ASSERT_TRUE(raw.IsActive());
  // Ctrl-C stays a signal (no process listens on this terminal), never a key.
  ASSERT_TRUE(pty.peer->Write("\x03"));
  EXPECT_EQ(pty.terminal->ReadKey(200), -1);
  ASSERT_TRUE(pty.peer->Write("z"));
  EXPECT_EQ(pty.terminal->ReadKey(5000), 'z');
}

TEST_F(TerminalOnPseudoTerminal, WrittenTextReachesThePersonsEnd) {
  ASSERT_TRUE(pty.terminal->Write("\xC3\xA9 \x1B[2J ok"));
  EXPECT_EQ(shown(200), "\xC3\xA9 \x1B[2J ok");
}

// The terminal of the process itself: only where the test program has one
// (by hand); the pseudo-terminal tests above cover the modes in every run.
TEST(Terminal, ATerminalOfTheProcessTakesRawMode) {
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  if (terminal == nullptr) GTEST_SKIP() << "no terminal";
  EXPECT_TRUE(terminal->IsTerminal());
  Terminal::RawMode raw(*terminal);
  EXPECT_TRUE(raw.IsActive());
}

}  // namespace

}  // namespace Murmurel::test
