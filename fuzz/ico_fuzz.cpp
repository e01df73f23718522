// The .ico reader of the Linux raster, on any bytes: the file is the input.
// It is asked for 16 x 16 (what the page's icons want) and for the default
// size; whatever it decodes must be a whole image of a size it allows.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/standin/raster_ico.h"

// The fuzz entry stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

void checkDecoded(const platform::raster::IconObject& icon) {
  FUZZ_CHECK(icon.width >= 1 && icon.width <= 256, "width out of range");
  FUZZ_CHECK(icon.height >= 1 && icon.height <= 256, "height out of range");
  const auto pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  FUZZ_CHECK(icon.color.size() == pixels, "colour plane of the wrong size");
  FUZZ_CHECK(icon.mask.size() == pixels, "mask plane of the wrong size");
  for (uint8_t bit : icon.mask) FUZZ_CHECK(bit <= 1, "mask value other than 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int side : {16, 0}) {
    platform::raster::IconObject icon;
    icon.width = -7;  // untouched on failure
    if (platform::raster::DecodeIco(data, size, side, side, &icon)) {
      checkDecoded(icon);
    } else {
      FUZZ_CHECK(icon.width == -7 && icon.color.empty(), "failed decode changed the output");
    }
  }
  return 0;
}
