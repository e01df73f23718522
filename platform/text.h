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

}  // namespace Murmurel::platform
