// Exact equality of two texts, code unit by code unit, compared as bytes:
// the poll compares hundreds of names in every pass.
#pragma once

#include <cstring>
#include <string_view>

namespace Murmurel {

inline bool sameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

}  // namespace Murmurel
