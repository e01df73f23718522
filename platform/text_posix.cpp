// The Linux stand-in for the ANSI code page: Windows-1252.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace Murmurel::platform {

namespace {

// 0x80..0x9F of Windows-1252. The five bytes it leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the code point of the same value, as
// Windows' own conversion does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The byte for a code unit, or -1 when 1252 has none.
int ByteFor(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return 0x80 + i;
  }
  return -1;
}

}  // namespace

void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out) {
  // One code unit per byte, written in place.
  const size_t before = out.size();
  out.resize(before + ansi.size());
  char16_t* to = &out[before];
  for (char ch : ansi) {
    auto byte = static_cast<unsigned char>(ch);
    *to++ = byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
  }
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string result;
  AppendAnsiAsUtf16(ansi, result);
  return result;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A surrogate pair is one character, so one '?'.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
      result.push_back('?');
      continue;
    }
    int byte = ByteFor(c);
    result.push_back(byte < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return result;
}

uint32_t AnsiCodePage() { return 1252; }

}  // namespace Murmurel::platform
