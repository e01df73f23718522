#include <windows.h>

#include <string>

#include "platform/quit_request.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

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
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, AsWide(EventName(name)));
  if (event == nullptr) return request;
  // An event left by nobody cannot exist (the asker only opens it), but one
  // made by another program of the session under this name could be set.
  ResetEvent(event);
  request.state_ = new State{event};
  return request;
}

bool QuitRequest::Requested() const {
  return state_ != nullptr && WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

bool QuitRequest::Send(const std::u16string& name) {
  if (name.empty()) return false;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, AsWide(EventName(name)));
  if (event == nullptr) return false;
  bool sent = SetEvent(event) != 0;
  CloseHandle(event);
  return sent;
}

}  // namespace Murmurel::platform
