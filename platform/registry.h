// The registry: two hives, keys created or opened by path, typed values.
// Windows: the real registry (a 32-bit program sees the 32-bit view).
// Linux: each hive is one text file in the .reg export format, written to
// a temporary file that is renamed over the old one, so a crash never
// leaves a half-written file. The files:
//   HKCU  $MURMUREL_HKCU_FILE, else $XDG_CONFIG_HOME/murmurel/current_user.reg
//         (~/.config/murmurel/current_user.reg without XDG_CONFIG_HOME)
//   HKLM  $MURMUREL_HKLM_FILE, else local_machine.reg in the same folder
// Key and value names compare case-insensitively. A file that cannot be
// read (too large, no .reg header) makes every open fail and is never
// overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Murmurel::platform {

enum class Hive { CurrentUser, LocalMachine };

// Value types, with the registry's numbers. Other types keep their number.
enum class ValueType : uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  MultiString = 7,
  Qword = 11,
};

struct RegistryValue {
  ValueType type = ValueType::None;
  std::vector<uint8_t> data;  // raw bytes, as the registry holds them
};

// The number of a REG_DWORD of exactly four bytes; nothing otherwise.
std::optional<uint32_t> ValueAsDword(const RegistryValue& value);
// The text of a REG_SZ up to its first zero (all of it when unterminated; an
// odd last byte is dropped); nothing for other types.
std::optional<std::u16string> ValueAsString(const RegistryValue& value);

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
  // An empty name is the key's default value. Nothing when missing, when
  // the key is closed or was deleted meanwhile.
  std::optional<RegistryValue> Query(const std::u16string& name) const;
  // Return false on failure (closed, read-only or deleted key).
  bool Set(const std::u16string& name, const RegistryValue& value);
  bool SetDword(const std::u16string& name, uint32_t value);
  // Stored as UTF-16 with its terminating zero: (length + 1) * 2 bytes.
  bool SetString(const std::u16string& name, const std::u16string& value);
  // True when the value is gone afterwards (also when it never was);
  // false on failure (closed or read-only key).
  bool DeleteValue(const std::u16string& name);
  void Close();

 private:
  struct State;
  State* state_ = nullptr;
};

// Several calls on one hive as one, for a start that reads its settings
// and writes them back. While a batch lives, the calls this thread makes on
// the hive's keys work on one reading of the hive file (taken when the
// batch begins, under the hive's lock, which the batch holds), and what
// they change reaches the file once, when the batch ends: nothing is
// written when nothing changed, and a failed write leaves the file as it
// was, all the batch's changes lost together. A batch begun while one of
// the same hive lives on this thread joins it. Other threads' calls on the
// hive wait for the batch to end. Windows: the registry keeps every value
// whole and serves each call as it comes; a batch does nothing there.
class RegistryBatch {
 public:
  explicit RegistryBatch(Hive hive);
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;

 private:
  struct State;
  State* state_ = nullptr;
};

// Deletes a key with all its subkeys and values. True when the key is gone
// afterwards (also when it never existed); an empty path is refused. Used
// by tests and clean-up, not by the applet.
bool DeleteRegistryKeyTree(Hive hive, const std::u16string& path);

// The file that holds a hive on Linux (as chosen for the environment right
// now); empty on Windows, where the registry is the system's.
std::string RegistryHiveFile(Hive hive);

// Internal to both implementations: the path without trailing backslashes.
std::u16string TrimKeyPath(const std::u16string& path);
// Internal to both implementations: tells the diagnostic log, once per
// key and reason, that a key could not be opened or written ("open",
// "write"); the caller goes on without it.
void TellRegistryFailure(const char* what, Hive hive, const std::u16string& path,
                         const std::string& reason);

}  // namespace Murmurel::platform
