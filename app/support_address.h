// Where users send reports: the end of the fallback line 4 and of the
// error box's title. A setting of the build (MURMUREL_SUPPORT_ADDRESS in
// CMake), so a packager can put in a real address without touching code.
#pragma once

#ifndef MURMUREL_SUPPORT_ADDRESS
#error "MURMUREL_SUPPORT_ADDRESS comes from the murmurel_app target"
#endif

namespace Murmurel {

// The narrow literal from the build joins the u"" prefix: UTF-16 text.
inline constexpr char16_t supportAddress[] = u"" MURMUREL_SUPPORT_ADDRESS;

}  // namespace Murmurel
