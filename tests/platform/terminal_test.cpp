#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace Murmurel::test {

namespace {

using platform::Terminal;

std::unique_ptr<Terminal> PipeTerminal() {
  std::unique_ptr<Terminal> terminal = Terminal::OpenPipeForTesting();
  EXPECT_NE(terminal, nullptr);
  return terminal;
}

TEST(Terminal, APipeIsNoTerminalAndRefusesRawMode) {
  std::unique_ptr<Terminal> pipe = PipeTerminal();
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

TEST(Terminal, KeyReadWaitsForTheTimeoutWhenNothingIsTyped) {
  std::unique_ptr<Terminal> pipe = PipeTerminal();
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
  std::unique_ptr<Terminal> pipe = PipeTerminal();
  ASSERT_NE(pipe, nullptr);
  // '\xC3' would be negative as a plain char and look like "no key".
  ASSERT_TRUE(pipe->Write(std::string("1c\xC3\0s", 5)));
  const int expected[] = {'1', 'c', 0xC3, 0, 's'};
  for (int key : expected) EXPECT_EQ(pipe->ReadKey(1000), key);
  EXPECT_EQ(pipe->ReadKey(0), -1);
}

// Runs only where the test program has a terminal (by hand, not in CI).
TEST(Terminal, ATerminalOfTheProcessTakesRawMode) {
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  if (terminal == nullptr) GTEST_SKIP() << "no terminal";
  EXPECT_TRUE(terminal->IsTerminal());
  Terminal::RawMode raw(*terminal);
  EXPECT_TRUE(raw.IsActive());
}

}  // namespace

}  // namespace Murmurel::test
