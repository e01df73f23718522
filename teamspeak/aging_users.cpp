/*
 * Ages, refreshes and prints a list whose order stands for recency. A refresh sets age 0 and moves
 * the entry to index 0, so ages do not fall from front to back, and printing relies on that when
 * it stops at the first aged entry. For age 0 to mean the current poll, expiry must run before
 * that poll's refreshes.
 */
#include "teamspeak/aging_users.h"

#include <utility>

#include "teamspeak/same_text.h"

namespace Murmurel {

void expireAgingUsers(agingUserList& list, int32_t limit) {
  // From the end, so a removal never shifts an entry still to be visited.
  for (std::size_t i = list.size(); i-- > 0;) {
    agingUserInfo& entry = list.at(i);
    entry.age += 1;
    // With limit 2 an entry at age 0 survives two calls and goes in the third, at age 3. The
    // reference entry is invalid after the removal.
    if (entry.age > limit) list.removeAt(i);
  }
}

void refreshAgingUser(std::u16string_view name, agingUserList& list) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (sameText(list.at(k).name, name)) {
      list.at(k).age = 0;
      list.moveToFront(k);
      return;
    }
  }
  list.insertFront(agingUserInfo{std::u16string(name), 0});
}

void refreshAgingUser(char16_t marker, std::u16string_view name, agingUserList& list) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::u16string& listed = list.at(k).name;
    // The size test comes first, so an empty listed name fails before substr(1), which would throw
    // on it.
    if (listed.size() == name.size() + 1 && listed[0] == marker &&
        sameText(std::u16string_view(listed).substr(1), name)) {
      list.at(k).age = 0;
      list.moveToFront(k);
      return;
    }
  }
  std::u16string marked;
  marked.reserve(name.size() + 1);
  marked += marker;
  marked += name;
  list.insertFront(agingUserInfo{std::move(marked), 0});
}

std::u16string formatAgingUsers(const agingUserList& list, agingFormat format) {
  std::u16string line;
  appendAgingUsers(list, format, line);
  return line;
}

void appendAgingUsers(const agingUserList& list, agingFormat format, std::u16string& line,
                      std::size_t limit) {
  const bool showAged = has(format, agingFormat::showAged);
  const bool bracketAged = has(format, agingFormat::bracketAged);
  const bool angleBrackets = has(format, agingFormat::angleBrackets);
  for (std::size_t i = 0; i < list.size() && line.size() < limit; ++i) {
    const agingUserInfo& entry = list.at(i);
    const bool aged = entry.age > 0;
    if (!showAged && aged) break;
    // Goes by the index, not by line being empty, so text the caller already had gets no comma
    // after it.
    if (i > 0) line += u", ";
    if (angleBrackets) line += u'<';
    if (bracketAged && aged) line += u'(';
    line += entry.name;
    if (bracketAged && aged) line += u')';
    if (angleBrackets) line += u'>';
  }
  // The last entry may overshoot: at limit 10, "Alice, Robert" becomes "Alice, Rob". Text that
  // line held on entry counts too and can be cut.
  if (line.size() > limit) line.resize(limit);
}

}  // namespace Murmurel
