#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/library.h"

namespace Murmurel::platform {

namespace {
void* Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }
}  // namespace

void* SystemLoadByName(const std::string& bareName) {
  // Beside the program first, like the Windows loader's application folder;
  // then the standard search, which never looks in the current directory.
  std::string beside = ProgramDirectory();
  if (!beside.empty()) {
    beside += bareName;
    struct stat info {};
    if (stat(beside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return Open(beside);
  }
  return Open(bareName);
}

void* SystemLoadByPath(const std::string& path) { return Open(path); }

void* SystemResolve(void* handle, const char* exportName) { return dlsym(handle, exportName); }

bool SystemFree(void* handle) { return dlclose(handle) == 0; }

std::string ProgramDirectory() {
  std::string buffer(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(length));
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
  buffer.resize(slash + 1);
  return buffer;
}

}  // namespace Murmurel::platform
