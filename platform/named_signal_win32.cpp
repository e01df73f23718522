/*
 * Carries a nudge in a named event, which Listen creates and holds, Give sets, and Take tests and
 * clears in a single wait of zero length.
 */
#include <windows.h>

#include <string>

#include "platform/named_signal.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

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
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, AsWide(name));
  if (event == nullptr) return signal;
  // When the event already exists, CreateEventW opens it and ignores the initial state asked for,
  // so an earlier nudge has to be cleared here.
  ResetEvent(event);
  signal.state_ = new State{event};
  return signal;
}

bool NamedSignal::Take() {
  return state_ != nullptr && WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

bool NamedSignal::Give(const std::u16string& name) {
  if (name.empty()) return false;
  // Opens but never creates, so it fails when nobody holds the event.
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, AsWide(name));
  if (event == nullptr) return false;
  const bool given = SetEvent(event) != 0;
  CloseHandle(event);
  return given;
}

}  // namespace Murmurel::platform
