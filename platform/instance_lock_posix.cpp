// The lock file: <name>.lock in the user's private folder
// (platform/private_file_posix.h), held with flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/failure_injection.h"
#include "platform/instance_lock.h"
#include "platform/private_file_posix.h"
#include "platform/text.h"

namespace Murmurel::platform {

struct InstanceLock::State {
  int fd;
};

namespace {

std::u16string WithReason(const std::string& what, int error) {
  return Utf8ToUtf16(what + ": " + std::strerror(error));
}

}  // namespace

InstanceLock InstanceLock::Acquire(const std::u16string& name) {
  InstanceLock lock;
  if (name.empty()) {
    lock.failure_ = u"The instance lock has no name";
    return lock;
  }
  std::string folderFailure;
  std::string file = PrivateFilePath(name, ".lock", folderFailure);
  if (file.empty()) {
    lock.failure_ = Utf8ToUtf16(folderFailure);
    return lock;
  }
  int fd = InjectedFailure(InjectedCall::FileOpen, file)
               ? (errno = EACCES, -1)
               : open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lock.failure_ = WithReason("Cannot open the lock file " + file, errno);
    return lock;
  }
  // Locks of separate opens conflict even within one process, like a second
  // CreateMutex of the same name.
  int result;
  do {
    result = InjectedFailure(InjectedCall::Flock, file) ? (errno = ENOLCK, -1)
                                                        : flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    close(fd);
    // Only a lock someone holds means that another copy runs.
    if (error == EWOULDBLOCK) {
      lock.heldElsewhere_ = true;
    } else {
      lock.failure_ = WithReason("Cannot lock " + file, error);
    }
    return lock;
  }
  lock.state_ = new State{fd};
  return lock;
}

void InstanceLock::Release() {
  if (state_ == nullptr) return;
  close(state_->fd);
  delete state_;
  state_ = nullptr;
}

}  // namespace Murmurel::platform
