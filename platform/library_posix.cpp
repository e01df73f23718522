#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/library.h"

namespace Murmurel::platform {

namespace {

void* Open(const std::string& file, libraryError& error) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = libraryError{0, text != nullptr ? text : "dlopen failed: " + file};
  }
  return handle;
}

bool IsRegularFile(const std::string& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders the system installs libraries in, by full path. A bare name
// handed to dlopen would also search LD_LIBRARY_PATH, where an empty
// element or "." means the current directory.
const char* const kSystemFolders[] = {
#ifdef MURMUREL_LIBRARY_ARCH
    "/usr/local/lib/" MURMUREL_LIBRARY_ARCH "/",
    "/lib/" MURMUREL_LIBRARY_ARCH "/",
    "/usr/lib/" MURMUREL_LIBRARY_ARCH "/",
#endif
    "/usr/local/lib/",
    "/lib/",
    "/usr/lib/",
};

}  // namespace

void* SystemLoadByName(const std::string& bareName, libraryError& error) {
  // Beside the program first, like the Windows loader's application folder.
  std::string beside = ProgramDirectory();
  if (!beside.empty() && IsRegularFile(beside + bareName)) return Open(beside + bareName, error);
  for (const char* folder : kSystemFolders) {
    std::string file = std::string(folder) + bareName;
    if (IsRegularFile(file)) return Open(file, error);
  }
  error = libraryError{0, bareName + ": not found beside the program (" + beside +
                              ") or in the system's library folders"};
  return nullptr;
}

// dlopen reads whatever the path names: a FIFO there would block it until
// a writer came (for ever), a device would feed it bytes. As for a load by
// name, only a regular file is handed to the loader.
void* SystemLoadByPath(const std::string& path, libraryError& error) {
  if (!IsRegularFile(path)) {
    error = libraryError{0, path + ": not a regular file"};
    return nullptr;
  }
  return Open(path, error);
}

void* SystemResolve(void* handle, const char* exportName) { return dlsym(handle, exportName); }

bool SystemFree(void* handle) { return dlclose(handle) == 0; }

bool IsFullPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

void PretendSafeSearchUnsupportedForTesting(bool /*pretend*/) {}

const void* ModuleBaseOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

moduleSpan ModuleSpanOf(const void* address) {
  struct search {
    uintptr_t at;
    moduleSpan found;
  } state{reinterpret_cast<uintptr_t>(address), {}};
  if (address == nullptr) return {};
  // The module whose loaded segments hold the address; its span runs from
  // the lowest segment's start to the highest one's end.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto& s = *static_cast<search*>(data);
        uintptr_t low = UINTPTR_MAX;
        uintptr_t high = 0;
        bool holds = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD) continue;
          const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
          const uintptr_t end = begin + header.p_memsz;
          low = begin < low ? begin : low;
          high = end > high ? end : high;
          holds = holds || (s.at >= begin && s.at < end);
        }
        if (!holds) return 0;
        s.found = {reinterpret_cast<const void*>(low), reinterpret_cast<const void*>(high)};
        return 1;
      },
      &state);
  return state.found;
}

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
