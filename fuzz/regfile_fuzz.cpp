// The registry stand-in's file reader on any bytes. What it reads must be a
// tree of valid names that its writer can put back into a file which reads
// back as the very same tree, and writing that tree again gives the same
// file (so a save never loses or changes anything it read).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/standin/reg_file.h"

// The fuzz entry stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

using platform::regfile::Key;

void checkNames(const Key& key, bool isRoot) {
  if (!isRoot) FUZZ_CHECK(platform::regfile::IsValidKeyName(key.name()), "invalid key name read");
  if (isRoot) FUZZ_CHECK(key.values().empty(), "values outside every key");
  for (const auto& value : key.values()) {
    FUZZ_CHECK(platform::regfile::IsValidValueName(value.name), "invalid value name read");
  }
  for (const auto& [folded, child] : key.children()) {
    FUZZ_CHECK(folded == platform::regfile::FoldName(child->name()), "child under a wrong name");
    checkNames(*child, false);
  }
}

bool sameTree(const Key& a, const Key& b) {
  if (a.name() != b.name() || a.values().size() != b.values().size() ||
      a.children().size() != b.children().size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.values().size(); ++i) {
    const auto& x = a.values()[i];
    const auto& y = b.values()[i];
    if (x.name != y.name || x.value.type != y.value.type || x.value.data != y.value.data) {
      return false;
    }
  }
  auto other = b.children().begin();
  for (const auto& [folded, child] : a.children()) {
    if (folded != other->first || !sameTree(*child, *other->second)) return false;
    ++other;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<Key> root = platform::regfile::Parse(text);
  if (!root) return 0;
  checkNames(*root, true);

  const std::string written = platform::regfile::Format(*root);
  std::optional<Key> reread = platform::regfile::Parse(written);
  FUZZ_CHECK(reread.has_value(), "a written file does not read back");
  FUZZ_CHECK(sameTree(*root, *reread), "the file read back holds another tree");
  FUZZ_CHECK(platform::regfile::Format(*reread) == written, "writing again changes the file");
  return 0;
}
