#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"
#include "platform/private_file_posix.h"

namespace Murmurel::platform {

extern const char kLogLineEnd[] = "\n";
extern const char kLogSeparator = '/';

std::string DefaultLogFolder() {
  // Relative values are to be ignored, as the XDG rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/murmurel";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/murmurel";
  return {};
}

// Each missing folder of the path, private to the user as the XDG rules ask.
// The last one must be the user's alone whoever made it: in a folder others
// may write, they could put their own file (or a link) under the log's name.
bool MakeLogFolder(const std::string& folder, std::string& notPrivate) {
  notPrivate.clear();
  if (folder.empty() || folder[0] != '/') return false;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // A part that exists, or that another user owns, is checked only at the end.
    mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  notPrivate = FolderPrivacyProblem(folder);
  return notPrivate.empty();
}

std::string FallbackLogFile() {
  std::string failure;
  return PrivateFilePath(u"murmurel", ".log", failure);
}

uint64_t LogFileSize(const std::string& file) {
  struct stat info {};
  return lstat(file.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool AppendToLogFile(const std::string& file, const std::string& bytes) {
  if (InjectedFailure(InjectedCall::FileOpen, file)) return false;
  // No blocking open (a FIFO planted under the name), no following a link.
  int fd =
      open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  // Checked after opening, so what is written to is what was checked.
  bool ok = FilePrivacyProblem(fd).empty();
  struct stat before {};
  ok = ok && fstat(fd, &before) == 0;
  // On purpose: a disk that fills in the middle of the lines, half going.
  const bool filling = ok && InjectedFailure(InjectedCall::FileWrite, file);
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const size_t rest = bytes.size() - done;
    ssize_t written = filling && done > 0 ? (errno = ENOSPC, -1)
                                          : write(fd, bytes.data() + done, filling ? (rest + 1) / 2 : rest);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      ok = false;
    else
      done += static_cast<size_t>(written);
  }
  // No half line is left behind for the next write to continue.
  if (!ok && done > 0 && ftruncate(fd, before.st_size) != 0) ok = false;
  close(fd);
  return ok;
}

bool ReplaceLogFile(const std::string& from, const std::string& to) {
  if (InjectedFailure(InjectedCall::FileRename, from)) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace Murmurel::platform
