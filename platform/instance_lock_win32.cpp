#include <windows.h>

#include "platform/instance_lock.h"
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
  if (mutex == nullptr) return lock;
  if (error != ERROR_SUCCESS) {
    // Most likely ERROR_ALREADY_EXISTS: another copy holds it.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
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
