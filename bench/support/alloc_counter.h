// Counts heap allocations made through operator new, so a benchmark can
// report allocations per iteration next to its time: all of them, and
// those called from the two stand-in libraries (whose operator new is the
// program's), so that the applet's own count is the difference.
#pragma once

#include <cstdint>

namespace Murmurel::bench {

// Allocations made by the whole program since it started.
uint64_t allocationCount();
// Of those, the ones made by code of the TeamSpeak or the LCD manager
// stand-in, counted from the first watchStandIns() on.
uint64_t standInAllocationCount();
// Finds the two stand-ins (loading them by the applet's names if they are
// not yet); false when either is missing.
bool watchStandIns();

}  // namespace Murmurel::bench
