// Reading .ico files for the Linux raster. The decoder is a pure function
// over bytes, bounded and checked at every read, so it can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/standin/raster_objects.h"

namespace Murmurel::platform::raster {

// Decodes the entry of an icon file that best fits width x height (the
// nearest size, then the most colours; 0 asks for 32): BMP entries at 1, 4,
// 8, 24 and 32 bits with their AND mask, and PNG entries. An entry that
// fails to decode gives way to the next best. Returns false and leaves `out`
// untouched when no entry decodes.
bool DecodeIco(const uint8_t* data, size_t size, int width, int height, IconObject* out);

// A PNG image of at most 256 x 256 pixels, as an icon with alpha.
bool DecodePng(const uint8_t* data, size_t size, IconObject* out);

// Reads the file (a bare name is relative to the current folder) and
// decodes it as above.
bool LoadIcoFile(const std::u16string& path, int width, int height, IconObject* out);

}  // namespace Murmurel::platform::raster
