/*
 * Decodes through libpng's simplified API: read the header, refuse other formats, then read the
 * pixels into a buffer sized from that header.
 */
#include <png.h>

#include <cstring>

#include "tests/support/png_decoder.h"

namespace Murmurel::test {

DecodedPng decodeGreyPng(const std::vector<uint8_t>& file) {
  DecodedPng out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    out.error = image.message;
    return out;
  }
  // The file's own format, before libpng converts anything.
  if (image.format != PNG_FORMAT_GRAY || (image.flags & PNG_IMAGE_FLAG_16BIT_sRGB) != 0) {
    out.error = "not 8-bit greyscale";
    // The read has begun but will not be finished, so the image must be freed here;
    // png_image_finish_read frees it itself, even on failure.
    png_image_free(&image);
    return out;
  }
  out.grey.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.grey.data(), 0, nullptr) == 0) {
    out.error = image.message;
    out.grey.clear();
    return out;
  }
  out.ok = true;
  out.width = image.width;
  out.height = image.height;
  return out;
}

}  // namespace Murmurel::test
