#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/quit_request.h"

namespace Murmurel::platform {

struct QuitRequest::State {
  std::string file;
};

void QuitRequest::Release(State* state) { delete state; }

namespace {

// The same private folder and name encoding as the instance lock's file,
// so only the user who runs the copy can ask it to end.
std::string PrivatePrefix() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/murmurel-";
  std::string folder = "/tmp/murmurel-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return folder + "/";
}

std::string RequestFile(const std::u16string& name) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string prefix = PrivatePrefix();
  if (prefix.empty() || name.empty()) return {};
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'-' || c == u'_';
    if (plain) {
      prefix.push_back(static_cast<char>(c));
    } else {
      prefix.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) prefix.push_back(kDigits[(c >> shift) & 0xF]);
    }
  }
  return prefix + ".quit";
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
