/*
 * Decides what may be loaded and owns the resulting handle, leaving the loader calls to the System
 * functions. A load checks the shape of the name or path, then asks for an injected failure, and
 * only then calls the system. The result carries either a handle or the reason for the failure.
 */
#include <string>
#include <utility>

#include "platform/failure_injection.h"
#include "platform/library.h"

namespace Murmurel::platform {

// The per-OS files supply the loader calls; the handle rules live here.
// Each returns null and fills `error` on failure.
void* SystemLoadByName(const std::string& bareName, libraryError& error);
void* SystemLoadByPath(const std::string& path, libraryError& error);
void* SystemResolve(void* handle, const char* exportName);
bool SystemFree(void* handle);

namespace {
// A name with a separator is a relative path, which both loaders would
// resolve against the current directory.
bool IsBareName(const std::string& name) {
  // Both separators are refused on both systems, so "sub/a" and "sub\a" fail alike.
  return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}
}  // namespace

Library::~Library() { Free(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // Unloads the library held so far, whose handle would otherwise be lost. The self check keeps
    // an object from unloading its own.
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

Library Library::LoadByName(const std::string& bareName) {
  if (!IsBareName(bareName))
    return Library(libraryError{0, "not a bare file name: \"" + bareName + "\""});
  // Coming after the shape check, this leaves a malformed name its real reason and uses up no
  // skip.
  if (InjectedFailure(InjectedCall::LibraryLoad, bareName))
    return Library(libraryError{0, bareName + ": " + kInjectedFailureText});
  libraryError error;
  void* handle = SystemLoadByName(bareName, error);
  if (handle == nullptr) return Library(std::move(error));
  return Library(handle);
}

Library Library::LoadByPath(const std::string& path) {
  if (!IsFullPath(path)) return Library(libraryError{0, "not a full path: \"" + path + "\""});
  if (InjectedFailure(InjectedCall::LibraryLoad, path))
    return Library(libraryError{0, path + ": " + kInjectedFailureText});
  libraryError error;
  void* handle = SystemLoadByPath(path, error);
  if (handle == nullptr) return Library(std::move(error));
  return Library(handle);
}

void* Library::Resolve(const char* exportName) const {
  if (handle_ == nullptr || exportName == nullptr || *exportName == '\0') return nullptr;
  return SystemResolve(handle_, exportName);
}

bool Library::Free() {
  // The handle is cleared before the system is asked, so a second call, or the destructor after
  // Free, returns false instead of unloading twice.
  void* handle = std::exchange(handle_, nullptr);
  return handle != nullptr && SystemFree(handle);
}

}  // namespace Murmurel::platform
