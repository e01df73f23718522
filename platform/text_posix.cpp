// The Linux stand-in for the ANSI code page: Windows-1252.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace Murmurel::platform {

namespace {

// 0x80..0x9F of Windows-1252. The five bytes it leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the code point of the same value, as
// Windows' own conversion does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte's code unit, so widening a text is one lookup per byte.
struct widenTable {
  char16_t unit[256];
};
constexpr widenTable kWidened = [] {
  widenTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.unit[byte] =
        byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return table;
}();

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
  // One code unit per byte. Eight bytes at a time are copied out, widened
  // at fixed places and copied into a block that is appended whole: no zero
  // fill ahead of the writes, and an eighth of the index arithmetic and loop
  // tests (each one checked and traced in the sanitizer and fuzz builds).
  out.reserve(out.size() + ansi.size());
  const auto* from = reinterpret_cast<const unsigned char*>(ansi.data());
  std::size_t left = ansi.size();
  char16_t block[64];
  while (left >= 8) {
    std::size_t inBlock = left < 64 ? left - left % 8 : 64;
    for (std::size_t i = 0; i < inBlock; i += 8) {
      unsigned char bytes[8];
      std::memcpy(bytes, from + i, sizeof bytes);
      const char16_t units[8] = {
          kWidened.unit[bytes[0]], kWidened.unit[bytes[1]], kWidened.unit[bytes[2]],
          kWidened.unit[bytes[3]], kWidened.unit[bytes[4]], kWidened.unit[bytes[5]],
          kWidened.unit[bytes[6]], kWidened.unit[bytes[7]],
      };
      std::memcpy(block + i, units, sizeof units);
    }
    out.append(block, inBlock);
    from += inBlock;
    left -= inBlock;
  }
  for (std::size_t i = 0; i < left; ++i) block[i] = kWidened.unit[from[i]];
  out.append(block, left);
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
