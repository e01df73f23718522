/*
 * Writes and reads the text of ClientQuery lines and converts names between Windows-1252 and
 * UTF-8. Outgoing fields pass through appendField, which escapes each value, so a blank or bar
 * left in a line is a separator. parseCqCommand relies on the same rule in reverse: it cuts the
 * line at separators first and decodes name, keys and values afterwards. Both conversions share
 * one table for the bytes 0x80 to 0x9F.
 */
#include "sim/clientquery/cq_text.h"

#include <cstdint>

#include "platform/text.h"

namespace Murmurel::sim {
namespace {

// Entry i is the code point of byte 0x80 + i, so the order matters: ansiFor searches the table and
// turns the index back into the byte. 0x20AC at index 0 is byte 0x80.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, platform::EncodeUtf8(c, bytes));
}

// Outside 0x80 to 0x9F the byte equals the code point. U+0080 itself is in no table entry and
// becomes '?'.
char ansiFor(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The code point at `i`, moving i past it; -1 for a byte that does not
// start a well-formed sequence (i moves one byte on).
long nextCodePoint(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  // The high bits of the lead byte give the length: 110 is two bytes, 1110 three, 11110 four. A
  // continuation byte gets 0.
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return length == 1 ? lead : -1;
  }
  // The shifted mask keeps the payload bits of the lead. E2 82 AC starts with 2, then grows to
  // 0x82 and 0x20AC.
  long value = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Smallest value allowed per length, which rejects overlong forms. C0 80 decodes to 0, below
  // 0x80; i has already passed both bytes, so it costs one '?'.
  const long lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  i += static_cast<std::size_t>(length);
  if (value < lowest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return value;
}

}  // namespace

std::string cqEscape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case ' ': out += "\\s"; break;
      case '|': out += "\\p"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      // Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; '=' is not escaped either.
      default: out += c;
    }
  }
  return out;
}

std::string cqUnescape(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c != '\\' || i + 1 == escaped.size()) {
      out += c;
      continue;
    }
    char e = escaped[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 's': out += ' '; break;
      case 'p': out += '|'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default:
        out += '\\';
        out += e;
    }
  }
  return out;
}

void appendField(std::string& line, std::string_view key, std::string_view value) {
  if (!line.empty()) line += ' ';
  line += key;
  if (value.empty()) return;
  line += '=';
  line += cqEscape(value);
}

// A number never formats to an empty string, so zero is written as key=0 and not as a bare key.
void appendField(std::string& line, std::string_view key, long long value) {
  appendField(line, key, std::to_string(value));
}

std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 4);
  for (char c : ansi) {
    auto byte = static_cast<unsigned char>(c);
    appendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte);
  }
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // No step in the loop header: nextCodePoint always moves i on by at least one byte.
  for (std::size_t i = 0; i < utf8.size();) {
    long c = nextCodePoint(utf8, i);
    out += c < 0 ? '?' : ansiFor(static_cast<char32_t>(c));
  }
  return out;
}

// The first of duplicate keys wins. The pointer refers into params; a key without a value gives an
// empty string, not null.
const std::string* cqCommand::param(std::string_view key) const {
  for (const auto& [paramKey, value] : params) {
    if (paramKey == key) return &value;
  }
  return nullptr;
}

bool cqCommand::hasFlag(std::string_view flag) const {
  for (const std::string& one : flags) {
    if (one == flag) return true;
  }
  return false;
}

bool parseCqCommand(std::string_view line, cqCommand& out, std::size_t maxWords) {
  out = cqCommand();
  // Only the first entry of a list.
  line = line.substr(0, line.find('|'));
  std::size_t words = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(i, end - i);
    i = end;
    // The name counts as a word, so a limit of 64 leaves 63 parameters and flags. On failure, out
    // keeps the words before the limit.
    if (++words > maxWords) return false;
    if (out.name.empty()) {
      out.name = cqUnescape(word);
    } else if (word[0] == '-') {
      // Flags are stored without the dash and are not unescaped.
      out.flags.emplace_back(word.substr(1));
    } else {
      // Only the first '=' splits, so a value may hold more: "uid=abc=" gives the key uid and the
      // value "abc=".
      std::size_t equals = word.find('=');
      if (equals == std::string_view::npos) {
        out.params.emplace_back(cqUnescape(word), std::string());
      } else {
        out.params.emplace_back(cqUnescape(word.substr(0, equals)),
                                cqUnescape(word.substr(equals + 1)));
      }
    }
  }
  return true;
}

}  // namespace Murmurel::sim
