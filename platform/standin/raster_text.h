// DrawTextEx on the Linux raster: lines from line breaks and word wrap,
// alignment, margins, '&' prefixes, the measure-only mode, opaque line
// boxes, and clipping to the rectangle.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/standin/raster_objects.h"

namespace Murmurel::platform::raster {

// As DeviceContext::DrawText; draws with the font selected into `dc`.
int DrawTextOn(DcObject& dc, std::u16string_view text, Rect& rect, uint32_t format,
               DrawTextParams* params);

}  // namespace Murmurel::platform::raster
