/*
 * Ranks the members by index; after an append(), byName() needs a new sort.
 */
#include "teamspeak/member_list.h"

#include <algorithm>

namespace Murmurel {

void memberList::sortByName() {
  order_.resize(count_);
  for (std::size_t i = 0; i < count_; ++i) order_[i] = static_cast<uint32_t>(i);
  std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
    const channelMember& x = members_[a];
    const channelMember& y = members_[b];
    const int byName = x.name.compare(y.name);
    // std::sort is not stable, so the id settles the order of equal names.
    return byName != 0 ? byName < 0 : x.id < y.id;
  });
}

}  // namespace Murmurel
