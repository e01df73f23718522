#include <windows.h>

#include <string>

#include "platform/instance_lock.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

struct InstanceLock::State {
  HANDLE mutex;
};

InstanceLock InstanceLock::Acquire(const std::u16string& name) {
  InstanceLock lock;
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, AsWide(name));
  DWORD error = GetLastError();
  // A mutex of the name exists: another copy runs (access denied: one of
  // another user's, in this session, which we may not open).
  bool exists = error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
  if (mutex == nullptr || error != ERROR_SUCCESS) {
    if (mutex != nullptr) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    lock.heldElsewhere_ = exists;
    if (!exists) {
      lock.failure_ =
          u"Cannot create the instance lock (error " + AnsiToUtf16(std::to_string(error)) + u")";
    }
    return lock;
  }
  lock.state_ = new State{mutex};
  return lock;
}

void InstanceLock::Release() {
  if (state_ == nullptr) return;
  ReleaseMutex(state_->mutex);
  CloseHandle(state_->mutex);
  delete state_;
  state_ = nullptr;
}

}  // namespace Murmurel::platform
