/*
 * Carries a nudge as the set state of a named auto-reset event. Listen creates the event and keeps
 * its handle in State, Give opens it by name, sets it and closes its own handle, and Take polls
 * with a zero timeout, which also consumes the nudge. The event exists only while some handle to
 * it is open, so Give fails once the last one is closed.
 */
#include <windows.h>

#include <string>

#include "platform/named_signal.h"
#include "platform/failure_injection.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {
std::string codeText(DWORD code) { return "system error " + std::to_string(code); }
}  // namespace

struct NamedSignal::State {
  HANDLE event;
};

void NamedSignal::Release(State* state) {
  if (state == nullptr) return;
  CloseHandle(state->event);
  delete state;
}

NamedSignal NamedSignal::Listen(const std::u16string& name) {
  NamedSignal signal;
  if (name.empty()) return signal;
  // Auto reset: each look that sees it set also clears it.
  HANDLE event = InjectedFailure(InjectedCall::NamedEvent, Utf16ToUtf8(name))
                     ? (SetLastError(ERROR_INVALID_HANDLE), nullptr)
                     : CreateEventW(nullptr, FALSE, FALSE, AsWide(name));
  if (event == nullptr) {
    signal.failure_ =
        "cannot make the event " + Utf16ToUtf8(name) + ": " + codeText(GetLastError());
    return signal;
  }
  // CreateEventW opens an event that already exists under this name and then ignores the initial
  // state passed to it, so an earlier nudge has to be cleared here.
  ResetEvent(event);
  signal.state_ = new State{event};
  return signal;
}

bool NamedSignal::Take() {
  return state_ != nullptr && WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

bool NamedSignal::Give(const std::u16string& name, std::string& failure) {
  if (name.empty()) {
    failure = "no name to nudge under";
    return false;
  }
  HANDLE event = InjectedFailure(InjectedCall::NamedEvent, Utf16ToUtf8(name))
                     ? (SetLastError(ERROR_ACCESS_DENIED), nullptr)
                     : OpenEventW(EVENT_MODIFY_STATE, FALSE, AsWide(name));
  if (event == nullptr) {
    failure = "cannot open the event " + Utf16ToUtf8(name) + ": " + codeText(GetLastError());
    return false;
  }
  const bool given = SetEvent(event) != 0;
  if (!given) failure = "cannot set the event " + Utf16ToUtf8(name) + ": " + codeText(GetLastError());
  CloseHandle(event);
  return given;
}

}  // namespace Murmurel::platform
