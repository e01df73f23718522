/*
 * Scans the text for bracket depth before the parser builds anything, then reads single fields of
 * the resulting object. member answers null for a missing field and the readers take null as
 * absent, so calls chain as idOf(member(value, "id")) without checks between.
 */
#include "teamspeak/clients/ts5/json_values.h"

#include <limits>

namespace Murmurel {

namespace {

// Nesting depth of the brackets outside strings; stops counting past the
// limit. The parser would build any depth, and its value would be torn
// down by recursion.
bool nestsWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The escaped character is skipped, so \" does not end the string and brackets after it stay
      // uncounted.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      // Stray closers may take the depth below zero; the parser stops at the first of them, so
      // nothing nested after it is built.
      --depth;
    }
  }
  return true;
}

}  // namespace

json parseMessage(std::string_view text) {
  if (!nestsWithin(text, kMaxJsonDepth)) return json(json::value_t::discarded);
  // The last argument turns exceptions off: bad text gives a discarded value, which also fails the
  // object test below.
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (!value.is_object()) return json(json::value_t::discarded);
  return value;
}

const json* member(const json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

std::optional<int64_t> idOf(const json* value) {
  if (value == nullptr) return std::nullopt;
  // Asked first because is_number_integer is also true for unsigned values, and one above the
  // int64 maximum would wrap to a negative id.
  if (value->is_number_unsigned()) {
    uint64_t number = value->get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  // "-42" starts at 1 and gives -42; "-" and "" have no digits and are absent.
  size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  // Eighteen digits always fit in 64 bits.
  if (text.size() == start || text.size() - start > 18) return std::nullopt;
  int64_t number = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  return start == 1 ? -number : number;
}

std::optional<bool> flagOf(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_integer() || value->is_number_unsigned()) {
    return value->get<int64_t>() != 0;
  }
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return std::nullopt;
}

std::optional<std::string> textOf(const json* value, size_t limit) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (text.size() <= limit) return text;
  // text[keep] is the first byte dropped. With a limit of 255 and a two-byte character at 254 and
  // 255, keep falls to 254 and the whole character goes.
  size_t keep = limit;
  while (keep > 0 && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep);
}

}  // namespace Murmurel
