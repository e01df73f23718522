// murmurel.exe's own handler for an exception nothing caught
// (platform/entry/terminate_handler_win32.cpp): it says what the exception
// said and ends the program as the runtime's handler would.
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

void throwRuntimeError() { throw std::runtime_error("the probe failed"); }
void throwNumber() { throw 42; }

// Leaving a noexcept function by an exception ends the program through
// the handler; the death test itself would otherwise catch it.
template <void (*Throw)()>
void throwThroughNoexcept() noexcept {
  Throw();
}

TEST(TerminateHandlerDeathTest, SaysWhatTheExceptionSaidAndAborts) {
  EXPECT_DEATH(throwThroughNoexcept<throwRuntimeError>(),
               "terminate called after throwing an exception: the probe failed");
  EXPECT_DEATH(throwThroughNoexcept<throwNumber>(),
               "terminate called after throwing something that is not an exception");
}

}  // namespace
