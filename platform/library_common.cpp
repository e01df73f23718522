#include <string>
#include <utility>

#include "platform/library.h"

namespace Murmurel::platform {

// The per-OS files supply the loader calls; the handle rules live here.
void* SystemLoadByName(const std::string& bareName);
void* SystemLoadByPath(const std::string& path);
void* SystemResolve(void* handle, const char* exportName);
bool SystemFree(void* handle);

namespace {
// A name with a separator is a relative path, which both loaders would
// resolve against the current directory.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}
}  // namespace

Library::~Library() { Free(); }

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library Library::LoadByName(const std::string& bareName) {
  if (!IsBareName(bareName)) return Library();
  return Library(SystemLoadByName(bareName));
}

Library Library::LoadByPath(const std::string& path) {
  if (path.empty()) return Library();
  return Library(SystemLoadByPath(path));
}

void* Library::Resolve(const char* exportName) const {
  if (handle_ == nullptr || exportName == nullptr || *exportName == '\0') return nullptr;
  return SystemResolve(handle_, exportName);
}

bool Library::Free() {
  void* handle = std::exchange(handle_, nullptr);
  return handle != nullptr && SystemFree(handle);
}

}  // namespace Murmurel::platform
