/*
 * Converts raw ClientQuery values to UTF-16 text, integers and flags, and escapes UTF-8 text for
 * sending. The field lookups walk their entry anew on each call and return views into it, still
 * escaped, so the line's storage must outlive them and text must then go through the decoder.
 * Nothing here keeps state between calls.
 */
#include "teamspeak/clients/ts3/cq_values.h"

#include "platform/text.h"

namespace Murmurel {

namespace {

// Returns 0 for an unknown escape; no known one yields a NUL, so the two can't be confused.
char unescaped(char c) {
  switch (c) {
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 's':
      return ' ';
    case 'p':
      return '|';
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return 0;
  }
}

}  // namespace

void cqDecodeInto(std::string_view escaped, std::u16string& out) {
  out.clear();
  platform::Utf8Widener widen(out);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    // A backslash that ends the input has no partner and is passed on as it is.
    if (c == '\\' && i + 1 < escaped.size()) {
      const char plain = unescaped(escaped[i + 1]);
      if (plain != 0) {
        widen.Byte(static_cast<uint8_t>(plain));
        // Skips the escape's second character, so in \\s the second backslash is used up and the
        // result is \s, not a backslash and a space.
        ++i;
        continue;
      }
    }
    widen.Byte(static_cast<uint8_t>(c));
  }
  widen.End();
}

std::u16string cqDecode(std::string_view escaped) {
  std::u16string out;
  cqDecodeInto(escaped, out);
  return out;
}

std::string cqEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is sound: UTF-8's multi-byte sequences contain no ASCII bytes.
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case ' ':
        out += "\\s";
        break;
      case '|':
        out += "\\p";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<int32_t> cqNumber(std::string_view raw) {
  bool negative = false;
  if (!raw.empty() && raw.front() == '-') {
    negative = true;
    raw.remove_prefix(1);
  }
  // Ten digits can't overflow the int64_t below; 2147483648 gets this far and fails the range
  // check. A lone "-" is empty by now.
  if (raw.empty() || raw.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<std::string_view> cqFields::raw(std::string_view key) const {
  std::optional<std::string_view> found;
  forEach([&](std::string_view k, std::string_view v) {
    // With a repeated key the first value wins.
    if (!found && k == key) found = v;
  });
  return found;
}

std::optional<int32_t> cqFields::number(std::string_view key) const {
  std::optional<std::string_view> value = raw(key);
  if (!value) return std::nullopt;
  return cqNumber(*value);
}

bool cqFields::flag(std::string_view key) const {
  std::optional<std::string_view> value = raw(key);
  return value && *value == "1";
}

}  // namespace Murmurel
