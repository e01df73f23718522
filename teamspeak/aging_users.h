// Operations on the aging user lists: ageing and expiry, refreshing a name
// to the front, and turning a list into one line of the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "teamspeak/aging_user_list.h"

namespace Murmurel {

// How formatAgingUsers writes a list; combine with |.
enum class agingFormat : uint8_t {
  currentOnly = 0,
  // List the aged entries too (otherwise stop at the first aged entry).
  showAged = 1,
  // Put aged names in parentheses.
  bracketAged = 2,
  // Put every name in angle brackets, outside the parentheses.
  angleBrackets = 4,
};
constexpr agingFormat operator|(agingFormat a, agingFormat b) {
  return static_cast<agingFormat>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool has(agingFormat format, agingFormat option) {
  return (static_cast<uint8_t>(format) & static_cast<uint8_t>(option)) != 0;
}

// The three lists as the page shows them.
constexpr agingFormat speakersFormat(bool showAgedSpeakers) {
  return showAgedSpeakers ? agingFormat::showAged | agingFormat::bracketAged
                          : agingFormat::bracketAged;
}
constexpr agingFormat kChannelEventsFormat = agingFormat::showAged;
constexpr agingFormat kServerEventsFormat = agingFormat::showAged | agingFormat::angleBrackets;

// Raises every age by one and drops the entries now older than limit, so an
// entry refreshed in poll N is listed up to poll N + limit.
void expireAgingUsers(agingUserList& list, int32_t limit);

// Puts name at index 0 with age 0: moves an existing entry of exactly that
// name (code unit by code unit) to the front, or adds a new one. The order of
// the other entries is kept.
void refreshAgingUser(std::u16string_view name, agingUserList& list);
// The same for the name marker + name ("+Alice"), put together only when
// it is new to the list.
void refreshAgingUser(char16_t marker, std::u16string_view name, agingUserList& list);

// Joins the names with ", ", newest first.
std::u16string formatAgingUsers(const agingUserList& list, agingFormat format);

// The same text appended to line, but line is never longer than limit: it
// is cut there, and entries that would start past it are not written.
void appendAgingUsers(const agingUserList& list, agingFormat format, std::u16string& line,
                      std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace Murmurel
