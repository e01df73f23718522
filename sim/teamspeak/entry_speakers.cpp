// tsrGetSpeakers on its own: the test variant of the library is built
// without this file, so that binding it finds one entry point missing.
#include <cstdint>

#include "sim/common/sim_export.h"
#include "sim/teamspeak/client.h"

namespace Murmurel::sim {

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetSpeakers(int32_t* ids, int32_t* count) {
  return locked([=](simClient& c) { return c.getSpeakers(ids, count); });
}

}  // namespace Murmurel::sim
