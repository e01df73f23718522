/*
 * Supplies the Windows system tick count and sleep behind platform/clock.h.
 */
#include <windows.h>

#include <cstdint>

namespace Murmurel::platform {

uint32_t SystemTickCount() { return GetTickCount(); }

void SystemSleep(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace Murmurel::platform
