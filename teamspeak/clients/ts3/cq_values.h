// ClientQuery's values: "key=value" pairs separated by single spaces, list
// entries separated by "|", escapes in keys and values, UTF-8 text. The
// decoder is bounded by its input and never fails: an unknown escape stays
// as it is, bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Murmurel {

// The value with its escapes undone, widened from UTF-8, replacing what
// out held (its storage kept).
void cqDecodeInto(std::string_view escaped, std::u16string& out);
std::u16string cqDecode(std::string_view escaped);
// UTF-8 text escaped for a command's value.
std::string cqEncode(std::string_view text);

// A decimal integer, optionally negative, nothing else; nullopt otherwise
// (also past 32 bits).
std::optional<int32_t> cqNumber(std::string_view raw);

// One entry: "key=value key2 key3=value3". Keys are compared as sent.
class cqFields {
 public:
  explicit cqFields(std::string_view entry) : entry_(entry) {}
  // The raw (still escaped) value of key; empty for a bare key; nullopt
  // when the key is not there. The first `=` splits (values may hold `=`).
  std::optional<std::string_view> raw(std::string_view key) const;
  bool has(std::string_view key) const { return raw(key).has_value(); }
  std::optional<int32_t> number(std::string_view key) const;
  // "1" is true; anything else (also missing) false.
  bool flag(std::string_view key) const;
  // Calls fn(key, rawValue) for every pair in order.
  template <class Fn>
  void forEach(Fn&& fn) const {
    std::string_view rest = entry_;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      std::string_view pair = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) {
        fn(pair, std::string_view());
      } else {
        fn(pair.substr(0, equals), pair.substr(equals + 1));
      }
    }
  }

 private:
  std::string_view entry_;
};

// Calls fn(entry) for each "|"-separated entry of a line.
template <class Fn>
void cqForEachEntry(std::string_view line, Fn&& fn) {
  while (true) {
    const std::size_t bar = line.find('|');
    fn(line.substr(0, bar));
    if (bar == std::string_view::npos) return;
    line.remove_prefix(bar + 1);
  }
}

// The first word of a line: the command or event name, or "error".
inline std::string_view cqFirstWord(std::string_view line) {
  return line.substr(0, line.find(' '));
}

}  // namespace Murmurel
