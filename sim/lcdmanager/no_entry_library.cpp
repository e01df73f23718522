// A library that is not an LCD manager: it loads, but has no "GetInterface".
#include <cstdint>

#include "sim/common/sim_export.h"

namespace Murmurel::sim {

SIM_EXPORT uint32_t lcdnoentryAnswer() { return 42; }

}  // namespace Murmurel::sim
