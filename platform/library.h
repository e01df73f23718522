// Loading a shared library at run time and resolving its exports by name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Murmurel::platform {

// Why a load failed: the system's error code (GetLastError on Windows, 0 on
// Linux, where dlerror gives only text) and the system's text for it.
struct libraryError {
  uint32_t code = 0;
  std::string text;  // UTF-8
};

// A loaded library; move-only, freed on destruction unless Free() ran.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads by bare file name, only ever by a full path the program builds:
  // the program's own folder first, then the system's library folders
  // (System32 on Windows; the standard library folders on Linux). Never the
  // current directory and never the loader's own search (PATH,
  // LD_LIBRARY_PATH). On failure the result is not loaded and keeps why.
  static Library LoadByName(const std::string& bareName);
  // Loads by the full path given (the LCD manager's registered path); a
  // relative path is refused without asking the loader.
  static Library LoadByPath(const std::string& path);

  bool IsLoaded() const { return handle_ != nullptr; }
  // Why the load that made this object failed; empty text when it loaded.
  const libraryError& LoadError() const { return error_; }
  // Null when not loaded or the export is missing.
  void* Resolve(const char* exportName) const;
  // Returns false when freeing fails or nothing is loaded; the handle is
  // forgotten either way.
  bool Free();

 private:
  explicit Library(void* handle) : handle_(handle) {}
  explicit Library(libraryError error) : error_(std::move(error)) {}
  void* handle_ = nullptr;
  libraryError error_;
};

// The load address of the program or library whose code or data holds
// `address`, null when none does. Takes no memory, so a counting operator
// new may ask it which library called (the benchmarks tell the stand-ins'
// allocations from the applet's).
const void* ModuleBaseOf(const void* address);

// Where that program or library lies in memory: [begin, end), both null
// when no module holds `address`. Asked once, it lets a counting operator
// new tell a library's callers by two comparisons instead of asking the
// loader at each allocation.
struct moduleSpan {
  const void* begin = nullptr;
  const void* end = nullptr;
  bool holds(const void* address) const { return address >= begin && address < end; }
};
moduleSpan ModuleSpanOf(const void* address);

// Folder of the running program, with a trailing separator.
std::string ProgramDirectory();

// Whether `path` is absolute for this system (Linux: starts with '/';
// Windows: a drive letter with a separator, or a UNC path).
bool IsFullPath(const std::string& path);

// Tests only: on Windows, loads by name as on a system whose loader lacks
// the safe search flags (the fallback through full paths); no effect on
// Linux, which always loads that way.
void PretendSafeSearchUnsupportedForTesting(bool pretend);

}  // namespace Murmurel::platform
