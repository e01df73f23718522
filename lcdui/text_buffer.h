// The fixed text buffers of the text objects: a new text is cut to fit and
// copied only when it differs from the one held.
#pragma once

#include <cstddef>
#include <string_view>

namespace Murmurel {

// Copies `source`, cut to N - 1 code units, into `target` with its
// terminator. False, with nothing written, when the cut text is the one
// already there (so a long text set again is still the same); otherwise true.
template <size_t N>
bool CopyTextIfChanged(char16_t (&target)[N], const char16_t* source) {
  size_t length = 0;
  while (length < N - 1 && source[length] != u'\0') ++length;
  if (std::u16string_view(source, length) == std::u16string_view(target)) return false;
  for (size_t i = 0; i < length; ++i) target[i] = source[i];
  target[length] = u'\0';
  return true;
}

}  // namespace Murmurel
