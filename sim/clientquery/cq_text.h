// The ClientQuery text grammar as the simulator writes and reads it: the
// backslash escapes of keys and values, "key=value" fields (a key with an
// empty value goes bare), commands split into their name, parameters and
// -flags, and the world's 8-bit names (Windows-1252) as the UTF-8 the
// protocol carries.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Murmurel::sim {

// \\ \/ \s \p \a \b \f \n \r \t \v for backslash, slash, space, |, 7, 8,
// 12, 10, 13, 9, 11.
std::string cqEscape(std::string_view raw);
// One left-to-right pass; an unknown escape or a lone backslash at the end
// stands for itself.
std::string cqUnescape(std::string_view escaped);

// Appends " key=value" (escaped), or " key" when the value is empty; no
// blank before the first field of a line.
void appendField(std::string& line, std::string_view key, std::string_view value);
void appendField(std::string& line, std::string_view key, long long value);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined map
// to the code point of the same value, as Windows' own conversion does.
std::string ansiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; what the code page cannot hold becomes '?', and
// so does each ill-formed sequence (one '?' for its length).
std::string utf8ToAnsi(std::string_view utf8);

// A command line: "name key=value -flag key ..." with the values decoded.
// Entries of a list (separated by |) are not split: only the first counts.
struct cqCommand {
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> flags;

  const std::string* param(std::string_view key) const;
  bool hasParam(std::string_view key) const { return param(key) != nullptr; }
  bool hasFlag(std::string_view flag) const;
};
// At most maxWords words are kept; false when the line has more. Commands
// sent to the simulator have at most kCommandWords; the events it sends
// have more (kEventWords for a reader of them).
constexpr std::size_t kCommandWords = 64;
constexpr std::size_t kEventWords = 256;
bool parseCqCommand(std::string_view line, cqCommand& out, std::size_t maxWords = kCommandWords);

}  // namespace Murmurel::sim
