// The Linux raster's own choices: the pinned font, the colour-table indices
// it writes, alpha blending, PNG icon entries, the directory's size bytes,
// and a decoder that refuses damaged icon files without reading past them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "platform/standin/raster_fonts.h"
#include "platform/standin/raster_ico.h"
#include "platform/standin/raster_spans.h"
#include "tests/platform/drawing_ico_builder.h"
#include "tests/platform/drawing_surface.h"

namespace Murmurel::test {

namespace {

using platform::LogFont;
using platform::Rect;

LogFont description(std::u16string_view face, int32_t height, int32_t weight = 400) {
  LogFont lf;
  lf.height = height;
  lf.weight = weight;
  std::copy(face.begin(), face.end(), lf.faceName);
  return lf;
}

// The regular and bold files by name: the family also has light, semibold,
// extra-bold and condensed faces that a loose match could land on.
TEST(RasterFont, ApplicationFamiliesArePinnedToOpenSans) {
  for (std::u16string_view family :
       {u"Microsoft Sans Serif", u"MS Shell Dlg", u"MS Sans Serif", u"No Such Family"}) {
    platform::raster::FaceSize* face = platform::raster::FindFace(description(family, -11));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->Family(), "Open Sans");
    EXPECT_EQ(std::filesystem::path(face->File()).filename(), "OpenSans-Regular.ttf");
  }
  platform::raster::FaceSize* bold =
      platform::raster::FindFace(description(u"Microsoft Sans Serif", -11, 700));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(std::filesystem::path(bold->File()).filename(), "OpenSans-Bold.ttf");
}

TEST(RasterFont, HeightsMapAsGdiDoes) {
  struct Case {
    int32_t height, ascent, descent;
  };
  // Negative: the em square; positive: the cell, met by the nearest whole
  // em (12 gives em 9, whose cell is 13); 0: a 16-pixel cell (em 12). The
  // face's Windows ascent and descent are 2189 and 600 of 2048 units; GDI
  // under Wine reports the same numbers for it.
  for (Case c :
       {Case{-9, 10, 3}, Case{-11, 12, 3}, Case{-16, 17, 5}, Case{12, 10, 3}, Case{0, 13, 4}}) {
    platform::raster::FaceSize* face =
        platform::raster::FindFace(description(u"Microsoft Sans Serif", c.height));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->Ascent(), c.ascent) << c.height;
    EXPECT_EQ(face->Descent(), c.descent) << c.height;
  }
}

TEST(RasterColours, FirstMatchingTableEntriesAreWrittenAndInversionFlipsBits) {
  Surface surface(16, 8);
  ASSERT_TRUE(surface.IsValid());
  platform::Font font = platform::Font::Create(description(u"Microsoft Sans Serif", -11));
  surface.Dc().SelectFont(font);
  surface.Dc().SetBackgroundMode(platform::kOpaque);
  surface.Dc().SetBackgroundColor(platform::MakeColor(255, 255, 255));
  Rect line{0, 0, 16, 8};
  surface.Dc().DrawText(u"  ", line, platform::textformat::NoPrefix, nullptr);
  EXPECT_EQ(surface.At(0, 0), 129);  // the first white entry
  surface.Dc().InvertRect(Rect{0, 0, 16, 8});
  EXPECT_EQ(surface.At(0, 0), 126);
  surface.Dc().FillRectBlack(Rect{0, 0, 1, 1});
  EXPECT_EQ(surface.At(0, 0), 0);
  surface.Dc().InvertRect(Rect{0, 0, 1, 1});
  EXPECT_EQ(surface.At(0, 0), 255);
}

TEST(RasterIcon, PartialAlphaBlendsWithWhatIsUnder) {
  auto pixel = [](int x, int) -> IcoPixel {
    static const uint32_t alpha[4] = {255, 192, 64, 0};
    return {(alpha[x / 4] << 24) | 0xFFFFFFu, false};
  };
  std::vector<uint8_t> file = icoFile({IcoEntry{16, 32, pixel}});
  platform::raster::IconObject icon;
  ASSERT_TRUE(platform::raster::DecodeIco(file.data(), file.size(), 16, 16, &icon));
  EXPECT_TRUE(icon.hasAlpha);
  Surface surface(160, 43);
  ASSERT_TRUE(surface.IsValid());
  // Over dark: alpha 255 and 192 come out lit, 64 and 0 dark.
  platform::raster::BitmapObject* bitmap =
      static_cast<platform::raster::DcObject*>(surface.Dc().NativeHandle())->bitmap;
  platform::raster::BlitIcon(*bitmap, Rect{0, 0, 160, 43}, Rect{0, 0, 16, 16}, icon);
  EXPECT_TRUE(surface.LitExactly(Rect{0, 0, 8, 16})) << surface.Dump();
}

// A PNG written by hand: RGBA rows in one stored (uncompressed) deflate block.
uint32_t pngCrc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  putBig32(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBig32(out, pngCrc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> QuadrantPng() {
  std::vector<uint8_t> raw;
  for (int y = 0; y < 16; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < 16; ++x) {
      IcoPixel p = quadrants(x, y);
      bool white = (p.argb & 0xFFFFFF) != 0;
      uint8_t alpha = p.maskSet ? 0 : 255;  // PNG has no inverting pixels
      for (int c = 0; c < 3; ++c) raw.push_back(white ? 255 : 0);
      raw.push_back(alpha);
    }
  }
  std::vector<uint8_t> zlib = {0x78, 0x01, 0x01};
  auto length = static_cast<uint16_t>(raw.size());
  for (uint16_t v : {length, static_cast<uint16_t>(~length)}) {
    zlib.push_back(static_cast<uint8_t>(v));
    zlib.push_back(static_cast<uint8_t>(v >> 8));
  }
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBig32(zlib, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  putBig32(header, 16);
  putBig32(header, 16);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", {});
  return png;
}

TEST(RasterIcon, PngEntryDecodesWithAlpha) {
  std::vector<uint8_t> file = icoFile({{16, QuadrantPng()}});
  platform::raster::IconObject icon;
  ASSERT_TRUE(platform::raster::DecodeIco(file.data(), file.size(), 16, 16, &icon));
  ASSERT_EQ(icon.width, 16);
  ASSERT_EQ(icon.height, 16);
  EXPECT_TRUE(icon.hasAlpha);
  Surface surface(160, 43);
  ASSERT_TRUE(surface.IsValid());
  surface.Dc().InvertRect(Rect{0, 0, 160, 43});
  platform::raster::BitmapObject* bitmap =
      static_cast<platform::raster::DcObject*>(surface.Dc().NativeHandle())->bitmap;
  // Stretched to 32 x 32 and cut at x = 20: white top left stays lit, the
  // transparent right keeps the lit background, black bottom left goes dark.
  platform::raster::BlitIcon(*bitmap, Rect{0, 0, 20, 43}, Rect{0, 0, 32, 32}, icon);
  surface.Dc().InvertRect(Rect{0, 0, 160, 43});
  EXPECT_TRUE(surface.LitExactly(Rect{0, 16, 16, 32})) << surface.Dump();
}

std::vector<std::vector<uint8_t>> ValidFiles() {
  return {icoFile({IcoEntry{16, 4, quadrants}}), icoFile({IcoEntry{16, 32, quadrants}}),
          icoFile({{16, QuadrantPng()}})};
}

TEST(RasterIcoDecoder, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
  for (const std::vector<uint8_t>& file : ValidFiles()) {
    platform::raster::IconObject icon;
    ASSERT_TRUE(platform::raster::DecodeIco(file.data(), file.size(), 16, 16, &icon));
    for (size_t size = 0; size < file.size(); ++size) {
      // A copy of exactly `size` bytes, so a read past it is caught by the
      // sanitizer build.
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      platform::raster::IconObject out;
      out.width = -7;
      bool decoded = platform::raster::DecodeIco(cut.data(), cut.size(), 16, 16, &out);
      // A 32-bit image may lose only its mask and still be whole.
      if (decoded) {
        EXPECT_EQ(out.width, 16);
        EXPECT_TRUE(out.hasAlpha);
      } else {
        EXPECT_EQ(out.width, -7) << "failure left the output untouched";
      }
    }
  }
}

TEST(RasterIcoDecoder, ADirectorySizeOfZeroMeans256Pixels) {
  // The white 256-pixel entry is written with size bytes 0: were either
  // byte read as 0 pixels, the black 160-pixel entry would be nearer to a
  // request for 256. (Wine's loader picks the other entry here, so this is
  // the Linux reader's test, not the drawing tests' of both builds.)
  auto white = [](int, int) { return IcoPixel{0xFFFFFFFFu, false}; };
  auto black = [](int, int) { return IcoPixel{0xFF000000u, false}; };
  std::vector<uint8_t> file = icoFile({IcoEntry{256, 4, white}, IcoEntry{160, 4, black}});
  ASSERT_EQ(file[6], 0);
  ASSERT_EQ(file[7], 0);
  platform::raster::IconObject icon;
  ASSERT_TRUE(platform::raster::DecodeIco(file.data(), file.size(), 256, 256, &icon));
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  ASSERT_FALSE(icon.color.empty());
  EXPECT_EQ(icon.color[0] & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(RasterIcoDecoder, DamagedFieldsAreRefused) {
  struct Damage {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Offsets into a one-entry 4-bit file: directory at 0, entry at 6, image
  // header at 22.
  const Damage damages[] = {
      {"not an icon type", 2, {2, 0}},
      {"no entries", 4, {0, 0}},
      {"more entries than bytes", 4, {0x40, 0}},
      {"image past the end", 18, {0xFF, 0xFF, 0, 0}},
      {"image size past the end", 14, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"header size past the image", 22, {0xFF, 0xFF, 0, 0}},
      {"width too large", 26, {0x00, 0x10, 0, 0}},
      {"negative height", 30, {0xE0, 0xFF, 0xFF, 0xFF}},
      {"sixteen bits", 36, {16, 0}},
      {"compressed", 38, {1, 0, 0, 0}},
      {"palette too large", 54, {0x01, 0x02, 0, 0}},
  };
  std::vector<uint8_t> good = icoFile({IcoEntry{16, 4, quadrants}});
  for (const Damage& d : damages) {
    std::vector<uint8_t> file = good;
    std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(d.at));
    platform::raster::IconObject out;
    EXPECT_FALSE(platform::raster::DecodeIco(file.data(), file.size(), 16, 16, &out)) << d.name;
  }
  EXPECT_FALSE(platform::raster::DecodeIco(nullptr, 0, 16, 16, nullptr));
}

}  // namespace

}  // namespace Murmurel::test
