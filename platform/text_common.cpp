// UTF-8 <-> UTF-16, the same code on both builds.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace Murmurel::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  const char32_t unit = text[i++];
  // `i` is already past the first unit here, so a high surrogate at the end of the text, or before
  // anything but a low one, consumes itself alone and the next call reads its neighbour afresh.
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
      text[i] <= 0xDFFF) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00u);
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return kReplacement;
  return unit;
}

size_t EncodeUtf8(char32_t cp, char (&bytes)[4]) {
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // U+20AC takes this branch and becomes E2 82 AC: the top 4 bits, then 6 and 6.
  if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
  bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendDecimal(uint64_t value, std::string& out) {
  // The largest uint64_t has 20 digits. They come out lowest first, so the second loop appends
  // them backwards; the do loop makes 0 give "0".
  char digits[20];
  size_t length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (length > 0) out.push_back(digits[--length]);
}

void AppendUtf16AsUtf8(std::u16string_view text, std::string& out) {
  char bytes[4];
  for (size_t i = 0; i < text.size();) out.append(bytes, EncodeUtf8(NextCodePoint(text, i), bytes));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since no text widens to more units than it has bytes.
  out.reserve(utf8.size());
  Utf8Widener widen(out);
  for (char c : utf8) widen.Byte(static_cast<uint8_t>(c));
  // Without this, a sequence cut off by the end of the text would vanish without its U+FFFD.
  widen.End();
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16AsUtf8(text, out);
  return out;
}

}  // namespace Murmurel::platform
