// Loading a shared library at run time and resolving its exports by name.
#pragma once

#include <string>

namespace Murmurel::platform {

// A loaded library; move-only, freed on destruction unless Free() ran.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads by bare file name, never from the current directory: on Windows
  // the current directory is removed from the search order; on Linux the
  // program's own folder is tried first, then the standard search.
  static Library LoadByName(const std::string& bareName);
  // Loads by the full path given (the LCD manager's registered path).
  static Library LoadByPath(const std::string& path);

  bool IsLoaded() const { return handle_ != nullptr; }
  // Null when not loaded or the export is missing.
  void* Resolve(const char* exportName) const;
  // Returns false when freeing fails or nothing is loaded; the handle is
  // forgotten either way.
  bool Free();

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Folder of the running program, with a trailing separator.
std::string ProgramDirectory();

}  // namespace Murmurel::platform
