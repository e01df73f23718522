/*
 * Starts threads so that a refusal comes back as a result and a text, and keeps each started
 * thread's name in a thread-local pointer.
 */
#include "platform/thread.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/failure_injection.h"

namespace Murmurel::platform {

namespace {
thread_local const char* t_name = "";
}  // namespace

const char* CurrentThreadName() { return t_name; }

bool StartThread(std::thread& thread, std::function<void()> body, std::string& failure,
                 const char* name) {
  if (InjectedFailure(InjectedCall::ThreadStart, name)) {
    failure = std::string("cannot start a thread: ") + kInjectedFailureText;
    return false;
  }
  try {
    thread = std::thread([name, body = std::move(body)] {
      // Set on the new thread itself, before the body can ask for it. Only the pointer is kept, so
      // the name must outlive the thread.
      t_name = name != nullptr ? name : "";
      body();
    });
    return true;
  } catch (const std::system_error& error) {
    failure = std::string("cannot start a thread: ") + error.what();
  } catch (const std::bad_alloc&) {
    failure = "cannot start a thread: out of memory";
  }
  return false;
}

}  // namespace Murmurel::platform
