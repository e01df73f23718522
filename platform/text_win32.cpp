/*
 * Converts between UTF-16 and the system's ANSI code page, calling Windows twice for each text:
 * once without a buffer to learn the length, once to fill a string of that size.
 */
#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out) {
  // The lengths are passed as int, so the size is bounded before the cast; `out` is left unchanged
  // for such input.
  if (ansi.empty() || ansi.size() > INT_MAX / 2) return;
  int inLength = static_cast<int>(ansi.size());
  int needed = MultiByteToWideChar(CP_ACP, 0, ansi.data(), inLength, nullptr, 0);
  if (needed <= 0) return;
  const size_t before = out.size();
  out.resize(before + static_cast<size_t>(needed));
  // The pointer is taken after the resize, which may move the storage. If the call fails, the next
  // resize cuts `out` back to its earlier text.
  int written =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), inLength, AsWritableWide(out) + before, needed);
  out.resize(before + (written > 0 ? static_cast<size_t>(written) : 0));
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string result;
  AppendAnsiAsUtf16(ansi, result);
  return result;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > INT_MAX / 4) return {};
  int inLength = static_cast<int>(text.size());
  // No best-fit guesses ("A" for "Ā"): what the code page lacks becomes '?'.
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  int needed =
      WideCharToMultiByte(CP_ACP, flags, AsWide(text), inLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<size_t>(needed), '\0');
  int written =
      WideCharToMultiByte(CP_ACP, flags, AsWide(text), inLength, &result[0], needed, "?", nullptr);
  result.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return result;
}

uint32_t AnsiCodePage() { return GetACP(); }

}  // namespace Murmurel::platform
