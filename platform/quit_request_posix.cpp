#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"
#include "platform/private_file_posix.h"
#include "platform/quit_request.h"

namespace Murmurel::platform {

struct QuitRequest::State {
  std::string file;
};

void QuitRequest::Release(State* state) { delete state; }

namespace {

// Beside the instance lock's file, in the same private folder, so only the
// user who runs the copy can ask it to end.
std::string RequestFile(const std::u16string& name, std::string& failure) {
  if (name.empty()) {
    failure = "no name to ask under";
    return {};
  }
  return PrivateFilePath(name, ".quit", failure);
}

// Only a regular file of this user's is a request: anything else at the
// path (a folder, a link, a FIFO) cannot have come from /Quit, which makes
// a plain file, and an entry that cannot be removed would end every start.
bool IsRequest(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == geteuid(); }

}  // namespace

QuitRequest QuitRequest::Listen(const std::u16string& name) {
  QuitRequest request;
  std::string file = RequestFile(name, request.failure_);
  if (file.empty()) return request;
  struct stat info {};
  if (lstat(file.c_str(), &info) == 0 && !IsRequest(info)) {
    LogLine("quit request: " + file +
            " is not a file of this user's; it is left alone and /Quit cannot reach this copy");
  }
  unlink(file.c_str());
  request.state_ = new State{file};
  return request;
}

bool QuitRequest::Requested() const {
  if (state_ == nullptr) return false;
  struct stat info {};
  if (lstat(state_->file.c_str(), &info) != 0 || !IsRequest(info)) return false;
  // Acted on once: the next copy must not find it.
  unlink(state_->file.c_str());
  return true;
}

bool QuitRequest::Send(const std::u16string& name, std::string& failure) {
  std::string file = RequestFile(name, failure);
  if (file.empty()) return false;
  int fd = InjectedFailure(InjectedCall::FileOpen, file)
               ? (errno = ENOSPC, -1)
               : open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    failure = "cannot leave the request " + file + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace Murmurel::platform
