#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/failure_injection.h"
#include "platform/file_read.h"

namespace Murmurel::platform {

namespace {

class fileDescriptor {
 public:
  explicit fileDescriptor(int fd) : fd_(fd) {}
  ~fileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  fileDescriptor(const fileDescriptor&) = delete;
  fileDescriptor& operator=(const fileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileReadResult ReadSmallFile(const std::string& utf8Path, std::size_t mostBytes,
                             std::string& content) {
  if (InjectedFailure(InjectedCall::FileOpen, utf8Path)) return FileReadResult::Failed;
  // Not waiting: a FIFO in the file's place would block the open until a
  // writer came. What was opened is what is checked and read.
  const fileDescriptor file(open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileReadResult::Missing;
    return errno == ENXIO ? FileReadResult::NotAFile : FileReadResult::Failed;
  }
  struct stat about {};
  if (fstat(file.get(), &about) != 0) return FileReadResult::Failed;
  if (!S_ISREG(about.st_mode)) return FileReadResult::NotAFile;
  if (static_cast<unsigned long long>(about.st_size) > mostBytes) return FileReadResult::TooLarge;
  // Read until the end rather than up to the size seen: a file that grew
  // after the check is still caught by the limit.
  std::string text;
  text.reserve(static_cast<std::size_t>(about.st_size));
  char chunk[4096];
  for (;;) {
    const ssize_t step = read(file.get(), chunk, sizeof chunk);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return FileReadResult::Failed;
    if (step == 0) break;
    if (static_cast<std::size_t>(step) > mostBytes - text.size()) return FileReadResult::TooLarge;
    text.append(chunk, static_cast<std::size_t>(step));
  }
  content = std::move(text);
  return FileReadResult::Read;
}

bool IsRegularFile(const std::string& utf8Path) {
  struct stat about {};
  return stat(utf8Path.c_str(), &about) == 0 && S_ISREG(about.st_mode);
}

}  // namespace Murmurel::platform
