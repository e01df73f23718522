#include "teamspeak/aging_users.h"

#include <utility>

namespace Murmurel {

void expireAgingUsers(agingUserList& list, int32_t limit) {
  // From the end, so a removal never shifts an entry still to be visited.
  for (std::size_t i = list.size(); i-- > 0;) {
    agingUserInfo& entry = list.at(i);
    entry.age += 1;
    if (entry.age > limit) list.removeAt(i);
  }
}

void refreshAgingUser(std::u16string name, agingUserList& list) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list.at(k).name == name) {
      agingUserInfo moved = list.at(k);
      moved.age = 0;
      list.removeAt(k);
      list.insertFront(std::move(moved));
      return;
    }
  }
  list.insertFront(agingUserInfo{std::move(name), 0});
}

std::u16string formatAgingUsers(const agingUserList& list, bool showAged,
                                bool bracketAged, bool angleBrackets) {
  std::u16string line;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const agingUserInfo& entry = list.at(i);
    const bool aged = entry.age > 0;
    if (!showAged && aged) break;
    if (i > 0) line += u", ";
    if (angleBrackets) line += u'<';
    if (bracketAged && aged) line += u'(';
    line += entry.name;
    if (bracketAged && aged) line += u')';
    if (angleBrackets) line += u'>';
  }
  return line;
}

}  // namespace Murmurel
