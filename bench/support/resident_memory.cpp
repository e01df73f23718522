/*
 * Asks the operating system for the process's current resident size, one branch per platform.
 */
#include "bench/support/resident_memory.h"

#ifdef _WIN32
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>
#else
#include <fstream>
#include <string>
#endif

namespace Murmurel::bench {

double residentKiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  // WorkingSetSize is in bytes: 2097152 gives 2048.
  return static_cast<double>(counters.WorkingSetSize) / 1024.0;
#else
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // For "VmRSS: 1234 kB", substr(6) drops the label; stod skips the blanks and stops at the
    // unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
#endif
}

}  // namespace Murmurel::bench
