// The registry stand-in's file format: a hive tree read from and written to
// the text of a .reg export ("Windows Registry Editor Version 5.00").
// Pure functions over strings, the same on both builds, so the parser can
// be tested and fuzzed on its own. Names compare case-insensitively (ASCII
// and Latin-1 letters), as the registry's do.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace Murmurel::platform::regfile {

// Limits of the registry itself; longer names are refused or skipped.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxDepth = 512;
// A larger file is not read at all (nor overwritten).
constexpr size_t kMaxFileBytes = 16u * 1024u * 1024u;

std::u16string FoldName(std::u16string_view name);
// A key name: 1..255 code units, no backslash, nothing a .reg line cannot
// hold (zero, CR, LF, unpaired surrogates).
bool IsValidKeyName(std::u16string_view name);
// A value name: up to 16383 code units (empty: the default value), with the
// same characters refused as in key names except the backslash.
bool IsValidValueName(std::u16string_view name);

struct NamedValue {
  std::u16string name;
  RegistryValue value;
};

class Key {
 public:
  Key() = default;
  explicit Key(std::u16string name) : name_(std::move(name)) {}

  const std::u16string& name() const { return name_; }
  const std::vector<NamedValue>& values() const { return values_; }
  // Children in case-insensitive name order.
  const std::map<std::u16string, std::unique_ptr<Key>>& children() const { return children_; }

  Key* FindChild(std::u16string_view name);
  const Key* FindChild(std::u16string_view name) const;
  Key& ChildOrCreate(const std::u16string& name);
  bool RemoveChild(std::u16string_view name);

  const NamedValue* FindValue(std::u16string_view name) const;
  // Replaces a value of the same name (keeping its place) or appends.
  void SetValue(const std::u16string& name, RegistryValue value);
  bool RemoveValue(std::u16string_view name);

  // Follows a path of key names from here; null when a key is missing.
  Key* Find(const std::vector<std::u16string>& path);
  const Key* Find(const std::vector<std::u16string>& path) const;

 private:
  std::u16string name_;
  std::vector<NamedValue> values_;
  std::map<std::u16string, std::unique_ptr<Key>> children_;
};

// Parses a whole file into an unnamed root whose children are the hive
// roots ("HKEY_CURRENT_USER", ...). UTF-8 (with or without BOM) or UTF-16LE
// with BOM. Lines that cannot be read are skipped, as the registry editor
// does; nothing at all when the header is missing or the text exceeds
// kMaxFileBytes.
std::optional<Key> Parse(std::string_view text);

// The file for a root made by Parse: UTF-8, the header, then one section
// per key, parents before children.
std::string Format(const Key& root);

}  // namespace Murmurel::platform::regfile
