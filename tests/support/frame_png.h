// Writes what a surface holds now to a PNG file, for looking at a frame (a
// record is written with writeFramePng of sim/common/png_writer.h).
#pragma once

#include <cstdint>
#include <string>

class CLCDGfx;

namespace Murmurel {

// Each pixel a scale x scale square, lit white, dark black. False when the
// surface is empty or the file cannot be written.
bool writeSurfacePng(const std::string& path, CLCDGfx& surface, uint32_t scale = 1);

}  // namespace Murmurel
