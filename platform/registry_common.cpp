/*
 * Turns typed values into the raw little-endian bytes the registry holds and back, trims key
 * paths, words failure reports and moves ownership of a key's state. SetDword and SetString only
 * build the bytes and leave storing them to Set, so its checks and failures apply to them too. The
 * destructor and move assignment rely on Close to free the state; Set and Close are defined per
 * platform.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/diagnostic_log.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace Murmurel::platform {

void TellRegistryFailure(const char* what, Hive hive, const std::u16string& path,
                         const std::string& reason) {
  const std::string key = std::string(hive == Hive::CurrentUser ? "HKEY_CURRENT_USER\\"
                                                                : "HKEY_LOCAL_MACHINE\\") +
                          Utf16ToUtf8(TrimKeyPath(path));
  LogState(std::string("registry.") + what + "." + key,
           std::string("registry: cannot ") + what + " " + key + ": " + reason);
}

std::optional<uint32_t> ValueAsDword(const RegistryValue& value) {
  if (value.type != ValueType::Dword || value.data.size() != 4) return std::nullopt;
  const std::vector<uint8_t>& d = value.data;
  return static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) |
         (static_cast<uint32_t>(d[2]) << 16) | (static_cast<uint32_t>(d[3]) << 24);
}

std::optional<std::u16string> ValueAsString(const RegistryValue& value) {
  if (value.type != ValueType::String) return std::nullopt;
  std::u16string text;
  // The i + 1 bound drops an odd last byte: 41 00 42 00 43 gives "AB".
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    auto c = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::u16string TrimKeyPath(const std::u16string& path) {
  // "A\B\\" becomes "A\B", and a path of backslashes alone becomes empty; leading backslashes
  // stay.
  size_t end = path.find_last_not_of(u'\\');
  return end == std::u16string::npos ? std::u16string() : path.substr(0, end + 1);
}

RegistryKey::~RegistryKey() { Close(); }

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    // The key held so far is closed first, or its state would leak; the check above keeps
    // self-assignment from closing the key.
    Close();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

bool RegistryKey::SetDword(const std::u16string& name, uint32_t value) {
  RegistryValue v;
  v.type = ValueType::Dword;
  // Low byte first, as ValueAsDword reads it: 0x12345678 is stored as 78 56 34 12.
  v.data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Set(name, v);
}

bool RegistryKey::SetString(const std::u16string& name, const std::u16string& value) {
  RegistryValue v;
  v.type = ValueType::String;
  v.data.reserve((value.size() + 1) * 2);
  for (char16_t c : value) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return Set(name, v);
}

}  // namespace Murmurel::platform
