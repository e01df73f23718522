#include <windows.h>

#include <optional>
#include <string>

#include "platform/failure_injection.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

struct RegistryKey::State {
  // Owned by this State: Close passes it to RegCloseKey once, then deletes the State.
  HKEY key = nullptr;
  std::u16string path;  // for what the log is told
  Hive hive;
};

namespace {

// Values larger than this are not read; nothing of ours comes near it.
constexpr DWORD kMaxValueBytes = 16u * 1024u * 1024u;

HKEY RootOf(Hive hive) {
  return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

const wchar_t* ValueName(const std::u16string& name) {
  // A null name is how the registry calls address a key's default value.
  return name.empty() ? nullptr : AsWide(name);
}

std::string CodeText(LONG code) { return "system error " + std::to_string(code); }

}  // namespace

RegistryKey RegistryKey::CreateOrOpen(Hive hive, const std::u16string& path) {
  std::u16string trimmed = TrimKeyPath(path);
  HKEY key = nullptr;
  // An injected failure poses as a denied access, so it runs through the same report and
  // closed-key result as a real one.
  LONG result = InjectedFailure(InjectedCall::RegistryOpen, Utf16ToUtf8(trimmed))
                    ? ERROR_ACCESS_DENIED
                    : RegCreateKeyExW(RootOf(hive), AsWide(trimmed), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                                      nullptr);
  RegistryKey opened;
  if (result == ERROR_SUCCESS) {
    opened.state_ = new State{key, trimmed, hive};
  } else {
    TellRegistryFailure("open", hive, trimmed, CodeText(result));
  }
  return opened;
}

// No read-only flag is kept: the handle carries KEY_READ alone, so the system itself refuses a
// later Set or DeleteValue, and both return false.
RegistryKey RegistryKey::OpenForRead(Hive hive, const std::u16string& path) {
  std::u16string trimmed = TrimKeyPath(path);
  HKEY key = nullptr;
  LONG result = InjectedFailure(InjectedCall::RegistryOpen, Utf16ToUtf8(trimmed))
                    ? ERROR_ACCESS_DENIED
                    : RegOpenKeyExW(RootOf(hive), AsWide(trimmed), 0, KEY_READ, &key);
  RegistryKey opened;
  if (result == ERROR_SUCCESS) {
    opened.state_ = new State{key, trimmed, hive};
  } else if (result != ERROR_FILE_NOT_FOUND) {
    // A missing key is an answer; anything else is a failure to tell.
    TellRegistryFailure("open", hive, trimmed, CodeText(result));
  }
  return opened;
}

bool RegistryKey::IsOpen() const { return state_ != nullptr; }

std::optional<RegistryValue> RegistryKey::Query(const std::u16string& name) const {
  if (state_ == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  // With no buffer this call only asks for the size; a missing value fails here and skips the
  // loop.
  LONG result = RegQueryValueExW(state_->key, ValueName(name), nullptr, &type, nullptr, &size);
  // The value may grow between the two calls; a few rounds settle it.
  for (int attempt = 0; attempt < 4 && result == ERROR_SUCCESS; ++attempt) {
    // Checked in every round, before the buffer is allocated, since the size may have grown since
    // the last one.
    if (size > kMaxValueBytes) return std::nullopt;
    RegistryValue value;
    value.data.resize(size);
    DWORD got = size;
    result = RegQueryValueExW(state_->key, ValueName(name), nullptr, &type,
                              value.data.empty() ? nullptr : value.data.data(), &got);
    if (result == ERROR_SUCCESS) {
      value.data.resize(got);
      value.type = static_cast<ValueType>(type);
      return value;
    }
    if (result == ERROR_MORE_DATA) {
      // The system has put the size now needed into got. A value that grew from 10 to 20 bytes
      // fails with 10 and is read with 20 in the next round; after four such rounds Query gives up
      // and returns nothing.
      size = got;
      result = ERROR_SUCCESS;
    }
  }
  return std::nullopt;
}

bool RegistryKey::Set(const std::u16string& name, const RegistryValue& value) {
  // The same limit as in Query, so what is stored can be read back, and the size fits a DWORD.
  if (state_ == nullptr || value.data.size() > kMaxValueBytes) return false;
  LONG result = InjectedFailure(InjectedCall::RegistryWrite, Utf16ToUtf8(state_->path))
                    ? ERROR_ACCESS_DENIED
                    : RegSetValueExW(state_->key, ValueName(name), 0, static_cast<DWORD>(value.type),
                                     value.data.empty() ? nullptr : value.data.data(),
                                     static_cast<DWORD>(value.data.size()));
  if (result != ERROR_SUCCESS) TellRegistryFailure("write", state_->hive, state_->path, CodeText(result));
  return result == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const std::u16string& name) {
  if (state_ == nullptr) return false;
  // Removing a value is a write of its key.
  const LONG result = InjectedFailure(InjectedCall::RegistryWrite, Utf16ToUtf8(state_->path))
                          ? ERROR_ACCESS_DENIED
                          : RegDeleteValueW(state_->key, ValueName(name));
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    TellRegistryFailure("write", state_->hive, state_->path, CodeText(result));
  }
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::string RegistryHiveFile(Hive) { return {}; }

struct RegistryBatch::State {};
// state_ stays null, and calls made during a batch reach the registry at once.
RegistryBatch::RegistryBatch(Hive) {}
RegistryBatch::~RegistryBatch() = default;

void RegistryKey::Close() {
  if (state_ == nullptr) return;
  RegCloseKey(state_->key);
  delete state_;
  // Cleared so that a second Close, such as the destructor's after an explicit one, finds nothing
  // to free.
  state_ = nullptr;
}

bool DeleteRegistryKeyTree(Hive hive, const std::u16string& path) {
  std::u16string trimmed = TrimKeyPath(path);
  // An empty path, or one of backslashes alone, would mean the hive's root, so it is refused
  // before anything is deleted.
  if (trimmed.empty()) return false;
  LONG result = RegDeleteTreeW(RootOf(hive), AsWide(trimmed));
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace Murmurel::platform
