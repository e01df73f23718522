// Starting programs: what starts, how its end is seen, and killing. The
// end-to-end tests use the same service on the applet itself.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/failure_injection.h"
#include "platform/library.h"

namespace Murmurel::test {

namespace {

// This very test program, beside which everything is built.
std::string testProgram() { return platform::ProgramDirectory() + MURMUREL_TEST_PROGRAM_FILE; }

TEST(ChildProcess, AMissingProgramDoesNotStart) {
  platform::ChildProcess child =
      platform::ChildProcess::Start(platform::ProgramDirectory() + "no-such-program", {});
  EXPECT_FALSE(child.IsValid());
  EXPECT_EQ(child.Id(), 0u);
  EXPECT_EQ(child.WaitForExit(0), std::nullopt);
}

// A program the system refuses to start (no process left, no memory) is
// the same as a missing one to the caller.
TEST(ChildProcess, AStartTheSystemRefusesStartsNothing) {
  platform::InjectedFailureForTesting refused(platform::InjectedCall::Spawn,
                                              MURMUREL_TEST_PROGRAM_FILE);
  platform::ChildProcess child =
      platform::ChildProcess::Start(testProgram(), {"--gtest_filter=No.Such.Test"});
  EXPECT_EQ(refused.Failures(), 1u);
  EXPECT_FALSE(child.IsValid());
  EXPECT_EQ(child.WaitForExit(0), std::nullopt);
}

TEST(ChildProcess, AProgramThatEndsGivesItsExitCode) {
  // No test matches: the test program ends at once with 0.
  platform::ChildProcess child =
      platform::ChildProcess::Start(testProgram(), {"--gtest_filter=No.Such.Test"});
  ASSERT_TRUE(child.IsValid());
  EXPECT_NE(child.Id(), 0u);
  EXPECT_EQ(child.WaitForExit(60000), 0);
  EXPECT_TRUE(child.Kill());
}

}  // namespace

}  // namespace Murmurel::test
