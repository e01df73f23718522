// The resident memory of this process, for the benchmarks that watch it.
#pragma once

namespace Murmurel::bench {

// In KiB: VmRSS on Linux, the working set on Windows; 0 when it cannot be
// read.
double residentKiB();

}  // namespace Murmurel::bench
