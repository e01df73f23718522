// Starting a thread of the program's own. The system may refuse one (a
// process limit, no memory for its stack): std::thread then throws, and a
// throw the caller forgot ends the program. Every thread the program
// starts goes through StartThread, which turns the refusal into a result.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace Murmurel::platform {

// Starts `body` on `thread` (which must not be running). False, with the
// system's reason in `failure` (UTF-8) and `thread` left as it was, when
// the system refuses. `name` says whose thread it is (for tests that
// refuse one thread on purpose: platform/failure_injection.h).
bool StartThread(std::thread& thread, std::function<void()> body, std::string& failure,
                 const char* name);

// The name the running thread was started under; "" for the program's
// first thread and threads started otherwise. A test that makes one
// thread's system calls fail names them by it.
const char* CurrentThreadName();

}  // namespace Murmurel::platform
