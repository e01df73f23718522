// The lock file: $XDG_RUNTIME_DIR/murmurel-<name>.lock, or without that
// variable /tmp/murmurel-<uid>/<name>.lock (the folder made private to the
// user and checked to be theirs). Characters of the name other than ASCII
// letters, digits, '-' and '_' are written as %XXXX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/instance_lock.h"
#include "platform/text.h"

namespace Murmurel::platform {

struct InstanceLock::State {
  int fd;
};

namespace {

std::string FileNamePart(const std::u16string& name) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string part;
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'-' || c == u'_';
    if (plain) {
      part.push_back(static_cast<char>(c));
    } else {
      part.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) part.push_back(kDigits[(c >> shift) & 0xF]);
    }
  }
  return part;
}

std::u16string WithReason(const std::string& what, int error) {
  return Utf8ToUtf16(what + ": " + std::strerror(error));
}

// A folder only this user can write (with the file name's start), or
// empty with the reason in `failure`.
std::string PrivateFolder(std::u16string& failure) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/murmurel-";
  std::string folder = "/tmp/murmurel-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = WithReason("Cannot make the lock folder " + folder, errno);
    return {};
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    failure = WithReason("Cannot look at the lock folder " + folder, errno);
    return {};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    failure = Utf8ToUtf16("The lock folder " + folder +
                          " is not a folder of this user's only; remove it and start again");
    return {};
  }
  return folder + "/";
}

}  // namespace

InstanceLock InstanceLock::Acquire(const std::u16string& name) {
  InstanceLock lock;
  if (name.empty()) {
    lock.failure_ = u"The instance lock has no name";
    return lock;
  }
  std::string prefix = PrivateFolder(lock.failure_);
  if (prefix.empty()) return lock;
  std::string file = prefix + FileNamePart(name) + ".lock";
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lock.failure_ = WithReason("Cannot open the lock file " + file, errno);
    return lock;
  }
  // Locks of separate opens conflict even within one process, like a second
  // CreateMutex of the same name.
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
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
