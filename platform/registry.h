// The registry: two hives, keys created or opened by path, typed values.
// On Linux each hive is one text file in the .reg export format (see
// registry_posix.cpp for where); writes go to a temporary file that is
// renamed over the old one, so a crash never leaves a half-written file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Value types, with the registry's numbers.
enum class ValueType : uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

struct RegistryValue {
  ValueType type = ValueType::None;
  std::vector<uint8_t> data;  // raw bytes, as the registry holds them
};

// An open key; move-only, closed on destruction. A path may end in a
// backslash ("Software\Murmurel\").
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Creates the key (and its parents) if missing, opened for read and write.
  // Returns a closed key on failure.
  static RegistryKey CreateOrOpen(Hive hive, const std::u16string& path);
  // Opens an existing key for reading only; a closed key if it is missing.
  static RegistryKey OpenForRead(Hive hive, const std::u16string& path);

  bool IsOpen() const;
  // An empty name is the key's default value. Nothing when missing.
  std::optional<RegistryValue> Query(const std::u16string& name) const;
  // Return false on failure.
  bool SetDword(const std::u16string& name, uint32_t value);
  // Stored as UTF-16 with its terminating zero: (length + 1) * 2 bytes.
  bool SetString(const std::u16string& name, const std::u16string& value);
  void Close();

 private:
  struct State;
  State* state_ = nullptr;
};

}  // namespace platform
