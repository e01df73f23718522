/*
 * Starts a std::thread and turns a refusal, injected by a test or thrown by the system, into false
 * and a message.
 */
#include "platform/thread.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/failure_injection.h"

namespace Murmurel::platform {

bool StartThread(std::thread& thread, std::function<void()> body, std::string& failure,
                 const char* name) {
  if (InjectedFailure(InjectedCall::ThreadStart, name)) {
    failure = std::string("cannot start a thread: ") + kInjectedFailureText;
    return false;
  }
  try {
    // The assignment happens only once the new thread exists, so a throw leaves `thread`
    // untouched. Assigning over a joinable thread would terminate the program.
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error& error) {
    failure = std::string("cannot start a thread: ") + error.what();
  } catch (const std::bad_alloc&) {
    failure = "cannot start a thread: out of memory";
  }
  return false;
}

}  // namespace Murmurel::platform
