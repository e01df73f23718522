/*
 * Carries a nudge as the mere existence of a file: Give creates it, Take removes it, and both
 * reach the same path through SignalFile.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/failure_injection.h"
#include "platform/named_signal.h"
#include "platform/private_file_posix.h"

namespace Murmurel::platform {

struct NamedSignal::State {
  std::string file;
};

void NamedSignal::Release(State* state) { delete state; }

namespace {

std::string SignalFile(const std::u16string& name, std::string& failure) {
  if (name.empty()) {
    failure = "no name to listen under";
    return {};
  }
  return PrivateFilePath(name, ".signal", failure);
}

}  // namespace

NamedSignal NamedSignal::Listen(const std::u16string& name) {
  NamedSignal signal;
  std::string file = SignalFile(name, signal.failure_);
  if (file.empty()) return signal;
  // A file left from an earlier run would make the first Take report an old nudge. Usually there
  // is none, so the result is ignored.
  unlink(file.c_str());
  signal.state_ = new State{file};
  return signal;
}

bool NamedSignal::Take() {
  // Removing it is the look: only one look sees each nudge.
  return state_ != nullptr && unlink(state_->file.c_str()) == 0;
}

bool NamedSignal::Give(const std::u16string& name, std::string& failure) {
  std::string file = SignalFile(name, failure);
  if (file.empty()) return false;
  // Without O_EXCL a file still waiting opens as well, so a second nudge before the look succeeds
  // and merges with the first. O_NONBLOCK keeps a FIFO at this path from holding up the giver.
  int fd = InjectedFailure(InjectedCall::FileOpen, file)
               ? (errno = ENOSPC, -1)
               : open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    failure = "cannot leave the nudge " + file + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace Murmurel::platform
