/*
 * Uses the wide Windows calls, converting ANSI text to UTF-16 on the way in and back on the way
 * out.
 */
#include <windows.h>

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  std::u16string wideName = AnsiToUtf16(name);
  std::u16string buffer(256, u'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A length of 0 can mean an empty value or a missing variable. Clearing the last error first
    // lets the two be told apart.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(AsWide(wideName), AsWritableWide(buffer),
                                           static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length excludes the terminator, otherwise it includes it: a 300-unit value
    // returns 301, and the next attempt fits.
    if (length < buffer.size()) {
      buffer.resize(length);
      return Utf16ToAnsi(buffer);
    }
    buffer.resize(length);  // the size it needs, with its terminating zero
  }
  return std::nullopt;
}

bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  std::u16string wideName = AnsiToUtf16(name);
  if (!value) return SetEnvironmentVariableW(AsWide(wideName), nullptr) != 0;
  std::u16string wideValue = AnsiToUtf16(*value);
  return SetEnvironmentVariableW(AsWide(wideName), AsWide(wideValue)) != 0;
}

}  // namespace Murmurel::platform
