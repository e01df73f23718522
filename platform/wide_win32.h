// Private to the *_win32.cpp files: views our UTF-16 strings as the wchar_t
// strings of the Win32 calls. wchar_t is 16-bit there, so no copy is needed.
#pragma once

#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wchar_t is UTF-16");

namespace Murmurel::platform {

inline const wchar_t* AsWide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline const wchar_t* AsWide(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

inline wchar_t* AsWritableWide(std::u16string& text) {
  return reinterpret_cast<wchar_t*>(&text[0]);
}

}  // namespace Murmurel::platform
