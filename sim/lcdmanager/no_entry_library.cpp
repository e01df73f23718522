// A library that is not an LCD manager: it loads, but has no "GetInterface".
#include <cstdint>

#include "sim/common/sim_export.h"

SIM_EXPORT uint32_t lcdnoentryAnswer() { return 42; }
