/*
 * Checks the port or folder, then notes the target through RecordShellTarget without starting a
 * program. Both openers refuse bad input first, ask ShellFailsForTesting next and record last, so
 * a call that fails leaves the earlier record as it was.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/shell.h"
#include "platform/shell_state.h"
#include "platform/text.h"

namespace Murmurel::platform {

bool OpenLocalPage(uint16_t port, std::string& failure) {
  if (port == 0) {
    failure = "no port to open";
    return false;
  }
  if (ShellFailsForTesting()) {
    failure = "the desktop cannot open " + LocalPageAddress(port);
    return false;
  }
  RecordShellTarget(LocalPageAddress(port));
  return true;
}

bool OpenFolder(const std::string& folder, std::string& failure) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder is accepted. The mode is looked at only
  // after stat has filled `info`.
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    failure = "no folder " + folder;
    return false;
  }
  if (ShellFailsForTesting()) {
    failure = "the desktop cannot open " + folder;
    return false;
  }
  RecordShellTarget(folder);
  return true;
}

std::u16string ProgramFilePath(std::string* failure) {
  std::vector<char> buffer(4096);
  // readlink adds no terminating zero, so the text is cut by the returned length.
  const ssize_t length = InjectedFailure(InjectedCall::ProgramPath)
                             ? (errno = EACCES, -1)
                             : readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    if (failure != nullptr) *failure = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
    return {};
  }
  return Utf8ToUtf16(std::string(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace Murmurel::platform
