// Text conversions. All text of the system is UTF-16 (std::u16string);
// 8-bit text from outside (TeamSpeak's library, registry paths, the command
// line) is in the ANSI code page: the system's on Windows, Windows-1252 on
// Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Murmurel::platform {

// 8-bit ANSI text to UTF-16. Every byte maps to one or more code units; the
// conversion never fails (bytes the code page leaves undefined map to the
// code point of the same value, as Windows does for 1252).
std::u16string AnsiToUtf16(std::string_view ansi);
// The same conversion appended to `out`, which keeps its storage: for text
// converted again and again into the same string.
void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out);

// UTF-16 to ANSI; characters the code page cannot hold become '?'.
std::string Utf16ToAnsi(std::u16string_view text);

// The ANSI code page in use: GetACP() on Windows, 1252 on Linux.
uint32_t AnsiCodePage();

// UTF-8 <-> UTF-16, for files and terminals. Invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// The pieces of the conversion to UTF-8, for callers that must not make a
// string per text (the mirror's JSON, the last words of a fatal error):
// the code point at `i` of UTF-16 text, a surrogate pair as one and a
// lone surrogate as U+FFFD, with `i` moved past it (i < text.size())...
char32_t NextCodePoint(std::u16string_view text, size_t& i);
// ...that code point (at most U+10FFFF) as UTF-8 in `bytes`, returning
// how many it took (1 to 4)...
size_t EncodeUtf8(char32_t codePoint, char (&bytes)[4]);
// ...and whole text appended to `out`, which keeps its storage.
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);

// A number in decimal appended to `out`: for the texts written without the
// C library's formatted printing (HTTP heads, JSON, the log's stamps).
void AppendDecimal(uint64_t value, std::string& out);

// A code point (at most U+10FFFF) appended as UTF-16.
inline void AppendCodePointAsUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The one UTF-8 decoder, fed a byte at a time (so text can be unescaped on
// the way, as ClientQuery's is), appending to `out`: a sequence that is
// cut, overlong, a surrogate or past U+10FFFF gives one U+FFFD for what was
// read of it, and the byte that broke it starts anew. End() closes a
// sequence the text cut off.
class Utf8Widener {
 public:
  explicit Utf8Widener(std::u16string& out) : out_(out) {}

  void Byte(uint8_t b) {
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80 && Fits(b)) {
        code_ = (code_ << 6) | (b & 0x3Fu);
        if (--need_ == 0) AppendCodePointAsUtf16(code_, out_);
        return;
      }
      out_.push_back(kReplacement);
      need_ = 0;
    }
    if (b < 0x80) {
      out_.push_back(static_cast<char16_t>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      Start(b & 0x1Fu, 1, b);
    } else if (b >= 0xE0 && b <= 0xEF) {
      Start(b & 0x0Fu, 2, b);
    } else if (b >= 0xF0 && b <= 0xF4) {
      Start(b & 0x07u, 3, b);
    } else {
      out_.push_back(kReplacement);
    }
  }
  void End() {
    if (need_ > 0) out_.push_back(kReplacement);
    need_ = 0;
  }

 private:
  static constexpr char16_t kReplacement = 0xFFFD;

  void Start(char32_t bits, int need, uint8_t lead) {
    code_ = bits;
    need_ = need;
    lead_ = lead;
    first_ = true;
  }
  // The second byte's range shuts out overlong forms, surrogates and code
  // points past U+10FFFF.
  bool Fits(uint8_t b) {
    if (!first_) return true;
    first_ = false;
    if (lead_ == 0xE0) return b >= 0xA0;
    if (lead_ == 0xED) return b <= 0x9F;
    if (lead_ == 0xF0) return b >= 0x90;
    if (lead_ == 0xF4) return b <= 0x8F;
    return true;
  }

  std::u16string& out_;
  char32_t code_ = 0;
  int need_ = 0;
  uint8_t lead_ = 0;
  bool first_ = false;
};

}  // namespace Murmurel::platform
