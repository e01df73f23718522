/*
 * A recursive descent over the text turns one JSON document into a jsonValue. The private methods
 * share the cursor at_: each starts on the byte it has to read and, on success, leaves the cursor
 * just past what it took. A false return travels straight up through the recursion to parse(),
 * which then drops whatever was half built, so the methods below may leave a partial out or a
 * cursor in mid-token when they fail.
 */
#include "teamspeak/clients/ts5/json_parser.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/text.h"

namespace Murmurel {

namespace {

// The smallest magnitude a double rounds to infinity: 2^1024 - 2^970
// (halfway between the largest double and 2^1024; a tie rounds to the even
// 2^1024), as 0.<these 309 digits> x 10^309.
constexpr char kOverflowDigits[] =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017"
    "977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273"
    "854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704"
    "342711559699508093042880177904174497792";
constexpr int64_t kOverflowExponent = 309;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether 0.<digits> x 10^exponent (digits without leading zeros, not
// empty) rounds to infinity as a double.
bool overflowsDouble(std::string_view digits, int64_t exponent) {
  // At a larger exponent the value is at least 10^309, at a smaller one it is below 10^308, so
  // only an equal exponent needs the digits. 1e309 arrives as "1" with 310 and overflows; 1e308
  // arrives as "1" with 309 and goes on to the comparison, where "1" sorts before "1797...".
  if (exponent != kOverflowExponent) return exponent > kOverflowExponent;
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  // The size leaves out the literal's terminating NUL, which would otherwise count as a digit.
  const std::string_view limit(kOverflowDigits, sizeof kOverflowDigits - 1);
  // Lexical order of the digits is numeric order at one exponent.
  return digits.compare(limit) >= 0;
}

}  // namespace

jsonValue jsonParser::parse() {
  at_ = 0;
  // A byte-order mark may open the text; a broken one fails below.
  if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
  jsonValue result;
  skipSpace();
  // Depth counts open containers, so a bare scalar passes even with a maxDepth of 0.
  if (!value(result, 0)) return jsonValue::discarded();
  skipSpace();
  // Leftover bytes fail the whole text. This is also what refuses 01: number() stops after the
  // leading 0 and the 1 is still here.
  if (at_ != text_.size()) return jsonValue::discarded();
  return result;
}

void jsonParser::skipSpace() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++at_;
  }
}

// The cursor never passes the end of the text, so compare cannot throw, and a text that ends too
// early merely compares unequal. What follows the word is left to the caller.
bool jsonParser::word(std::string_view expected) {
  if (text_.compare(at_, expected.size(), expected) != 0) return false;
  at_ += expected.size();
  return true;
}

// The first byte alone picks the kind, so callers skip white space beforehand.
bool jsonParser::value(jsonValue& out, int depth) {
  if (at_ >= text_.size()) return false;
  switch (text_[at_]) {
    case '{':
      return object(out, depth + 1);
    case '[':
      return array(out, depth + 1);
    case '"': {
      std::string text;
      if (!string(text)) return false;
      out = jsonValue::text(std::move(text));
      return true;
    }
    case 't':
      out = jsonValue::boolean(true);
      return word("true");
    case 'f':
      out = jsonValue::boolean(false);
      return word("false");
    case 'n':
      out = jsonValue();
      return word("null");
    default:
      // Any other byte lands here too; number() refuses what starts with neither a minus nor a
      // digit.
      return number(out);
  }
}

bool jsonParser::array(jsonValue& out, int depth) {
  // Checked before the bracket is consumed: with a maxDepth of 2, [[1]] parses and the third
  // bracket of [[[1]]] fails.
  if (depth > maxDepth_) return false;
  ++at_;
  out = jsonValue::array();
  skipSpace();
  // The empty array is taken here because the loop demands a value after each comma and at the
  // start; that is how [1,] fails.
  if (at_ < text_.size() && text_[at_] == ']') {
    ++at_;
    return true;
  }
  for (;;) {
    jsonValue item;
    if (!value(item, depth)) return false;
    out.push_back(std::move(item));
    skipSpace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == ']') return true;
    if (c != ',') return false;
    skipSpace();
  }
}

bool jsonParser::object(jsonValue& out, int depth) {
  if (depth > maxDepth_) return false;
  ++at_;
  out = jsonValue::object();
  std::vector<jsonMember>& members = out.unsortedMembers();
  skipSpace();
  if (at_ < text_.size() && text_[at_] == '}') {
    ++at_;
    return true;
  }
  for (;;) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    // Key and value are parsed in place in the new last member. A nested object appends to its own
    // list, so the reference to this value stays good during the recursion.
    members.emplace_back();
    if (!string(members.back().key)) return false;
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != ':') return false;
    ++at_;
    skipSpace();
    if (!value(members.back().value, depth)) return false;
    skipSpace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    if (c == '}') break;
    if (c != ',') return false;
    skipSpace();
  }
  // Sorted once, after the last member; failing paths skip it since their result is dropped.
  out.sortMembers();
  return true;
}

// Appends to out, so callers pass an empty string.
bool jsonParser::string(std::string& out) {
  ++at_;  // the opening quote
  for (;;) {
    // A run of plain bytes at once.
    size_t run = at_;
    while (run < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    out.append(text_.data() + at_, run - at_);
    at_ = run;
    if (at_ >= text_.size()) return false;
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c < 0x20) return false;  // control characters only escaped
    if (c == '\\') {
      if (!escape(out)) return false;
    } else if (!multiByte(out)) {
      return false;
    }
  }
}

bool jsonParser::multiByte(std::string& out) {
  size_t taken = 0;
  const size_t length = utf8SequenceAt(text_, at_, taken);
  // Going on with a length of 0 would leave the cursor still and string() looping forever.
  if (length == 0) return false;
  out.append(text_.data() + at_, length);
  at_ += length;
  return true;
}

bool jsonParser::hex4(uint32_t& out) {
  // The cursor is at most the text's size, so the subtraction cannot wrap.
  if (text_.size() - at_ < 4) return false;
  out = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int digit = hexValue(text_[at_ + i]);
    if (digit < 0) return false;
    out = out * 16 + static_cast<uint32_t>(digit);
  }
  at_ += 4;
  return true;
}

bool jsonParser::escape(std::string& out) {
  ++at_;  // the backslash
  if (at_ >= text_.size()) return false;
  const char c = text_[at_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  uint32_t code = 0;
  if (!hex4(code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a second half alone
  if (code >= 0xD800 && code <= 0xDBFF) {
    uint32_t second = 0;
    if (!word("\\u") || !hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
    code = 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
  }
  char bytes[4];
  out.append(bytes, platform::EncodeUtf8(code, bytes));
  return true;
}

bool jsonParser::number(jsonValue& out) {
  const size_t start = at_;
  const bool negative = at_ < text_.size() && text_[at_] == '-';
  if (negative) ++at_;
  const size_t intStart = at_;
  if (at_ >= text_.size() || !isDigit(text_[at_])) return false;
  if (text_[at_] == '0') {
    ++at_;
  } else {
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
  }
  const size_t intEnd = at_;
  size_t fracStart = at_;
  size_t fracEnd = at_;
  bool integral = true;
  if (at_ < text_.size() && text_[at_] == '.') {
    integral = false;
    fracStart = ++at_;
    if (at_ >= text_.size() || !isDigit(text_[at_])) return false;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    fracEnd = at_;
  }
  int64_t exponent = 0;
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    integral = false;
    ++at_;
    bool down = false;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) down = text_[at_++] == '-';
    if (at_ >= text_.size() || !isDigit(text_[at_])) return false;
    // Saturated far past any exponent that could matter.
    constexpr int64_t kFar = 1000000000;
    while (at_ < text_.size() && isDigit(text_[at_])) {
      // The last step starts below 10^9 and so ends below 10^10, far inside int64_t; further
      // digits are consumed but not counted.
      if (exponent < kFar) exponent = exponent * 10 + (text_[at_] - '0');
      ++at_;
    }
    if (down) exponent = -exponent;
  }
  if (integral) {
    // Twenty digits hold any uint64_t; more never fit.
    const size_t digits = intEnd - intStart;
    uint64_t magnitude = 0;
    bool fits = digits <= 20;
    for (size_t i = intStart; fits && i < intEnd; ++i) {
      const auto digit = static_cast<uint64_t>(text_[i] - '0');
      // Tests before multiplying whether the next step would pass the maximum. For
      // 18446744073709551616 the last digit allows 1844674407370955160 and the magnitude is one
      // more, so the number is kept as text.
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) fits = false;
      magnitude = magnitude * 10 + digit;
    }
    if (fits && !negative) {
      out = jsonValue::unsignedInteger(magnitude);
      return true;
    }
    constexpr uint64_t kMostNegative =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    // Only numbers with a minus get here with fits set. 2^63 has no positive int64_t to negate,
    // hence its own case.
    if (fits && magnitude <= kMostNegative) {
      out = jsonValue::integer(magnitude == kMostNegative ? std::numeric_limits<int64_t>::min()
                                                          : -static_cast<int64_t>(magnitude));
      return true;
    }
  }
  // Any other number: its significant digits and where the point falls,
  // only to see that it stays finite.
  std::string digits;
  // The value is 0.<digits> x 10^point before the written exponent: 123.45 gives "12345" and 3,
  // 0.0012 gives "12" and -2.
  int64_t point = 0;
  for (size_t i = intStart; i < intEnd; ++i) {
    if (digits.empty() && text_[i] == '0') continue;
    digits += text_[i];
    ++point;
  }
  for (size_t i = fracStart; i < fracEnd; ++i) {
    if (digits.empty() && text_[i] == '0') {
      --point;
      continue;
    }
    digits += text_[i];
  }
  // No digits means zero, finite whatever its exponent, so 0e999 passes. The sign plays no part:
  // -1e400 fails as 1e400 does.
  if (!digits.empty() && overflowsDouble(digits, point + exponent)) return false;
  out = jsonValue::otherNumber(std::string(text_.substr(start, at_ - start)));
  return true;
}

}  // namespace Murmurel
