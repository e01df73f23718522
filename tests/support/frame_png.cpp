/*
 * Passes a surface's current bitmap to the PNG writer; without a bitmap it returns false and
 * writes nothing.
 */
#include "tests/support/frame_png.h"

#include "lcdui/CLCDGfx.h"
#include "sim/common/png_writer.h"

namespace Murmurel {

bool writeSurfacePng(const std::string& path, CLCDGfx& surface, uint32_t scale) {
  const LcdScreenBitmap* frame = surface.GetScreenBitmap();
  return frame != nullptr && writeFramePng(path, *frame, scale);
}

}  // namespace Murmurel
