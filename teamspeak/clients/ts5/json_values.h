// Reading Remote Apps JSON the way its versions drift: flags as true/false
// or 0/1 (also as text), ids as numbers or numeric strings. Each reader
// answers "absent" for anything it cannot read, so a missing or odd field
// is ignored rather than misread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "teamspeak/clients/ts5/json_value.h"

namespace Murmurel {

using json = jsonValue;

// Deepest nesting a message may have; the parser builds nothing deeper.
inline constexpr int kMaxJsonDepth = 32;

// The message as a value, or a discarded value when it is not JSON, nests
// deeper than kMaxJsonDepth or is not an object.
json parseMessage(std::string_view text);

// The member `name` of an object, or null when `value` is no object or
// has no such member.
const json* member(const json& value, const char* name);

std::optional<int64_t> idOf(const json* value);
std::optional<bool> flagOf(const json* value);
// A string member as it is, cut to `limit` bytes at a character start.
std::optional<std::string> textOf(const json* value, size_t limit = 255);

}  // namespace Murmurel
