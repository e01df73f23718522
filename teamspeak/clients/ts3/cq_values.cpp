/*
 * Turns ClientQuery's wire text into values and back. Decoding makes one pass over the escaped
 * bytes: each escape is undone first and the resulting byte goes straight into a UTF-8 decoder,
 * which appends UTF-16 to the caller's string. Encoding works on bytes and leaves UTF-8 sequences
 * untouched. Field lookups return views of the still escaped text, so a caller decodes only the
 * values it needs.
 */
#include "teamspeak/clients/ts3/cq_values.h"

namespace Murmurel {

namespace {

// Past U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and
// 0xDE00.
void appendCodePoint(uint32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// One UTF-8 decoder over the unescaped bytes, fed a byte at a time: a
// sequence that is cut, overlong, a surrogate or past U+10FFFF gives one
// U+FFFD for what was read of it, and the byte that broke it starts anew.
class utf8Widener {
 public:
  explicit utf8Widener(std::u16string& out) : out_(out) {}

  void byte(uint8_t b) {
    if (need_ > 0) {
      // fits() uses up first_, so it must run once for each continuation byte, in order. ED A0 80
      // (a surrogate) fails at A0; A0 and 80 then fail as lead bytes, making three U+FFFD.
      if ((b & 0xC0) == 0x80 && fits(b)) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--need_ == 0) appendCodePoint(code_, out_);
        return;
      }
      out_ += u'\uFFFD';
      need_ = 0;
    }
    if (b < 0x80) {
      out_ += static_cast<char16_t>(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 could begin only overlong forms, so they fall to the last branch, as do stray
      // continuation bytes and F5 and up.
      start(b & 0x1F, 1, b);
    } else if (b >= 0xE0 && b <= 0xEF) {
      start(b & 0x0F, 2, b);
    } else if (b >= 0xF0 && b <= 0xF4) {
      start(b & 0x07, 3, b);
    } else {
      out_ += u'\uFFFD';
    }
  }
  // Must follow the last byte, or a sequence cut off by the end of the input would vanish without
  // its U+FFFD.
  void end() {
    if (need_ > 0) out_ += u'\uFFFD';
    need_ = 0;
  }

 private:
  void start(uint32_t bits, int need, uint8_t lead) {
    code_ = bits;
    need_ = need;
    lead_ = lead;
    first_ = true;
  }
  // The second byte's range shuts out overlong forms, surrogates and code
  // points past U+10FFFF.
  bool fits(uint8_t b) {
    if (!first_) return true;
    first_ = false;
    if (lead_ == 0xE0) return b >= 0xA0;
    if (lead_ == 0xED) return b <= 0x9F;
    if (lead_ == 0xF0) return b >= 0x90;
    if (lead_ == 0xF4) return b <= 0x8F;
    return true;
  }

  std::u16string& out_;
  uint32_t code_ = 0;
  int need_ = 0;
  uint8_t lead_ = 0;
  bool first_ = false;
};

// 0 means "no such escape"; no known escape stands for NUL, so the two can't be confused.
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
  utf8Widener widen(out);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    // A backslash at the very end has no partner and is kept as text.
    if (c == '\\' && i + 1 < escaped.size()) {
      const char plain = unescaped(escaped[i + 1]);
      if (plain != 0) {
        widen.byte(static_cast<uint8_t>(plain));
        // Skips the escape's second character, so an escaped backslash followed by "s" doesn't
        // turn into a space.
        ++i;
        continue;
      }
    }
    widen.byte(static_cast<uint8_t>(c));
  }
  widen.end();
}

std::u16string cqDecode(std::string_view escaped) {
  std::u16string out;
  cqDecodeInto(escaped, out);
  return out;
}

std::string cqEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  // Ten digits hold any 32-bit value and can't overflow the 64-bit sum. Leading zeros count
  // towards the ten; a lone "-" is refused here too.
  if (raw.empty() || raw.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Negated before the range check, so -2147483648 passes while 2147483648 does not.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The first of duplicate keys wins. The view points into the entry's text and is valid only as
// long as that is.
std::optional<std::string_view> cqFields::raw(std::string_view key) const {
  std::optional<std::string_view> found;
  forEach([&](std::string_view k, std::string_view v) {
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
