#include "teamspeak/roster_start.h"

#include <atomic>

namespace Murmurel {

uint64_t nextRosterStart() {
  // Both client threads draw from it; the order between them does not matter.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace Murmurel
