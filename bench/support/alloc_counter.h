// Counts heap allocations made through operator new, so a benchmark can
// report allocations per iteration next to its time.
#pragma once

#include <cstdint>

namespace Murmurel::bench {

// Allocations made by the whole program since it started.
uint64_t AllocationCount();

}  // namespace Murmurel::bench
