// Operations on the aging user lists: ageing and expiry, refreshing a name
// to the front, and turning a list into one line of the page.
#pragma once

#include <cstdint>
#include <string>

#include "teamspeak/aging_user_list.h"

namespace Murmurel {

// Raises every age by one and drops the entries now older than limit, so an
// entry refreshed in poll N is listed up to poll N + limit.
void expireAgingUsers(agingUserList& list, int32_t limit);

// Puts name at index 0 with age 0: moves an existing entry of exactly that
// name (code unit by code unit) to the front, or adds a new one. The order of
// the other entries is kept.
void refreshAgingUser(std::u16string name, agingUserList& list);

// Joins the names with ", ", newest first. Without showAged it stops at the
// first aged entry; bracketAged puts aged names in parentheses; angleBrackets
// puts every name in angle brackets (outside the parentheses).
std::u16string formatAgingUsers(const agingUserList& list, bool showAged,
                                bool bracketAged, bool angleBrackets);

}  // namespace Murmurel
