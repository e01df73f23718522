// PNG entries of icon files, through libpng. libpng reports errors by
// longjmp, so the frame that calls it holds nothing with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/standin/raster_ico.h"

namespace Murmurel::platform::raster {

namespace {

constexpr uint32_t kLargestSide = 256;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void Read(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // `at` stays within `size`, so the subtraction cannot wrap. png_error does not return, so the
  // copy runs just when enough bytes remain.
  if (length > source->size - source->at) png_error(png, "truncated");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

// libpng requires an error handler not to return; this jumps to the setjmp in ReadRgba, which then
// reports false.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

// Reads the image as RGBA rows into `pixels` (room for the largest side
// squared); false on any error.
bool ReadRgba(png_structp png, png_infop info, uint8_t* pixels, uint32_t* width, uint32_t* height) {
  png_bytep rows[kLargestSide];
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kLargestSide, kLargestSide);
  png_set_chunk_malloc_max(png, 1u << 20);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > kLargestSide || h > kLargestSide) return false;
  // These conversions bring palette, grey and 16-bit images to four 8-bit channels, with 0xFF as
  // alpha where the image has none. They must be set before png_read_update_info, which makes the
  // row size reflect them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below assume four bytes a pixel; a longer row would run over the next one
  // and, at the last, possibly past the buffer.
  if (png_get_rowbytes(png, info) != w * 4) return false;
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + static_cast<size_t>(y) * w * 4;
  png_read_image(png, rows);
  *width = w;
  *height = h;
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, IconObject* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Source source{data, size, 0};
  png_set_read_fn(png, &source, Read);
  // Sized for the largest image, 262144 bytes, because the real size is known only inside
  // ReadRgba. Owned here, it is still released normally after a longjmp.
  std::vector<uint8_t> pixels(static_cast<size_t>(kLargestSide) * kLargestSide * 4);
  uint32_t width = 0;
  uint32_t height = 0;
  bool ok = ReadRgba(png, info, pixels.data(), &width, &height);
  // Reached after success and failure alike, so libpng's structures are freed once on either path.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return false;

  IconObject icon;
  icon.width = static_cast<int32_t>(width);
  icon.height = static_cast<int32_t>(height);
  icon.hasAlpha = true;
  icon.color.resize(static_cast<size_t>(width) * height);
  icon.mask.assign(icon.color.size(), 0);
  for (size_t i = 0; i < icon.color.size(); ++i) {
    const uint8_t* p = pixels.data() + i * 4;
    // RGBA bytes become 0xAARRGGBB: 10 20 30 FF in hex gives 0xFF102030.
    icon.color[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                    (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
  *out = std::move(icon);
  return true;
}

}  // namespace Murmurel::platform::raster
