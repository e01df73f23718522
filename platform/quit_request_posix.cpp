#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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
std::string RequestFile(const std::u16string& name) {
  if (name.empty()) return {};
  std::string failure;
  return PrivateFilePath(name, ".quit", failure);
}

}  // namespace

QuitRequest QuitRequest::Listen(const std::u16string& name) {
  QuitRequest request;
  std::string file = RequestFile(name);
  if (file.empty()) return request;
  unlink(file.c_str());
  request.state_ = new State{file};
  return request;
}

bool QuitRequest::Requested() const {
  if (state_ == nullptr) return false;
  struct stat info {};
  if (lstat(state_->file.c_str(), &info) != 0) return false;
  // Acted on once: the next copy must not find it.
  unlink(state_->file.c_str());
  return true;
}

bool QuitRequest::Send(const std::u16string& name) {
  std::string file = RequestFile(name);
  if (file.empty()) return false;
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace Murmurel::platform
