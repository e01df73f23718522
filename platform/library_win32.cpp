#include <windows.h>

#include <string>

#include "platform/library.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

void* SystemLoadByName(const std::string& bareName) {
  // The program's folder and System32 only: the current directory (and
  // PATH) are left out of the search.
  std::u16string name = AnsiToUtf16(bareName);
  return LoadLibraryExW(AsWide(name), nullptr,
                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* SystemLoadByPath(const std::string& path) {
  // The library's own folder serves its dependencies; a relative path is
  // refused by the loader with these flags.
  std::u16string wide = AnsiToUtf16(path);
  return LoadLibraryExW(AsWide(wide), nullptr,
                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* SystemResolve(void* handle, const char* exportName) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), exportName));
}

bool SystemFree(void* handle) { return FreeLibrary(static_cast<HMODULE>(handle)) != 0; }

std::string ProgramDirectory() {
  std::u16string buffer(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD length = GetModuleFileNameW(nullptr, AsWritableWide(buffer),
                                      static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      size_t slash = buffer.find_last_of(u"\\/");
      if (slash == std::u16string::npos) return {};
      buffer.resize(slash + 1);
      return Utf16ToAnsi(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace Murmurel::platform
