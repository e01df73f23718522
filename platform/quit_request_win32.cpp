#include <windows.h>

#include <string>

#include "platform/quit_request.h"
#include "platform/failure_injection.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {
std::string codeText(DWORD code) { return "system error " + std::to_string(code); }
}  // namespace

struct QuitRequest::State {
  HANDLE event;
};

void QuitRequest::Release(State* state) {
  if (state == nullptr) return;
  CloseHandle(state->event);
  delete state;
}

namespace {
std::u16string EventName(const std::u16string& name) { return name + u"-Quit"; }
}  // namespace

QuitRequest QuitRequest::Listen(const std::u16string& name) {
  QuitRequest request;
  if (name.empty()) return request;
  // Manual reset: once set it stays set, however often it is looked at.
  HANDLE event = InjectedFailure(InjectedCall::NamedEvent, Utf16ToUtf8(EventName(name)))
                     ? (SetLastError(ERROR_INVALID_HANDLE), nullptr)
                     : CreateEventW(nullptr, TRUE, FALSE, AsWide(EventName(name)));
  if (event == nullptr) {
    request.failure_ = "cannot make the event " + Utf16ToUtf8(EventName(name)) + ": " +
                       codeText(GetLastError());
    return request;
  }
  // An event left by nobody cannot exist (the asker only opens it), but one
  // made by another program of the session under this name could be set.
  ResetEvent(event);
  request.state_ = new State{event};
  return request;
}

bool QuitRequest::Requested() const {
  return state_ != nullptr && WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

bool QuitRequest::Send(const std::u16string& name, std::string& failure) {
  if (name.empty()) {
    failure = "no name to ask under";
    return false;
  }
  const std::string eventName = Utf16ToUtf8(EventName(name));
  HANDLE event = InjectedFailure(InjectedCall::NamedEvent, eventName)
                     ? (SetLastError(ERROR_ACCESS_DENIED), nullptr)
                     : OpenEventW(EVENT_MODIFY_STATE, FALSE, AsWide(EventName(name)));
  if (event == nullptr) {
    const DWORD code = GetLastError();
    // No event of that name: no copy listens, and nothing is to end.
    if (code == ERROR_FILE_NOT_FOUND) return true;
    failure = "cannot open the event " + eventName + ": " + codeText(code);
    return false;
  }
  const bool sent = SetEvent(event) != 0;
  if (!sent) failure = "cannot set the event " + eventName + ": " + codeText(GetLastError());
  CloseHandle(event);
  return sent;
}

}  // namespace Murmurel::platform
