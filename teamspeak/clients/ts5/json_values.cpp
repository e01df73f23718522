/*
 * Turns message text into a value and reads single fields from it leniently. parseMessage() gives
 * the root, member() a pointer to a field or null, and idOf(), flagOf() and textOf() accept that
 * pointer as it is, so a lookup can be passed straight on without a null check.
 */
#include "teamspeak/clients/ts5/json_values.h"

#include <limits>

#include "teamspeak/clients/ts5/json_parser.h"

namespace Murmurel {

json parseMessage(std::string_view text) {
  json value = parseJson(text, kMaxJsonDepth);
  if (!value.is_object()) return json::discarded();
  return value;
}

const json* member(const json& value, const char* name) {
  return value.find(name);
}

std::optional<int64_t> idOf(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t number = value->asUnsigned();
    // Past INT64_MAX the cast would come out negative and pass for another id, so such a number
    // counts as absent.
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value->is_number_integer()) return value->asInt();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->asString();
  // A leading minus is skipped here and applied at the end; "-" alone has no digits and is
  // refused.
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
  if (value->is_boolean()) return value->asBool();
  // Any nonzero integer is true, a negative one too, since its bits are not zero.
  if (value->is_number_integer()) return value->asUnsigned() != 0;
  if (value->is_string()) {
    const std::string& text = value->asString();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return std::nullopt;
}

std::optional<std::string> textOf(const json* value, size_t limit) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->asString();
  if (text.size() <= limit) return text;
  // text[keep] is the first byte cut off, so the cut backs up while that byte continues a
  // character. With a limit of 2, the bytes 61 C3 A9 are cut to 61 alone, as A9 belongs to C3.
  size_t keep = limit;
  while (keep > 0 && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep);
}

}  // namespace Murmurel
