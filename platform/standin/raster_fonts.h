// Faces of the Linux raster: a logical font description is turned into a
// FreeType face at a pixel size, found through fontconfig with the project's
// own configuration (fonts/murmurel-fonts.conf, which pins the families the
// applet asks for). Glyphs are rendered monochrome once and cached, so
// drawing a text seen before costs no FreeType work and no allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drawing.h"

namespace Murmurel::platform::raster {

// One rendered glyph. Its image goes at (pen + left, baseline - top).
struct Glyph {
  int32_t advance = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t pitch = 0;
  uint32_t offset = 0;  // into the face's image pool
};

class FaceSize {
 public:
  struct Impl;
  struct Metrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t underline = 1;
    int32_t strikeOut = 0;
  };
  FaceSize(std::unique_ptr<Impl> impl, const Metrics& metrics, std::string family,
           std::string file);
  ~FaceSize();
  FaceSize(const FaceSize&) = delete;
  FaceSize& operator=(const FaceSize&) = delete;

  // Cell metrics in pixels, as GDI's text metrics: height = ascent + descent.
  int32_t Ascent() const { return metrics_.ascent; }
  int32_t Descent() const { return metrics_.descent; }
  int32_t Height() const { return metrics_.ascent + metrics_.descent; }
  // Rows below the baseline of the underline and above it of the strike-out.
  int32_t UnderlineOffset() const { return metrics_.underline; }
  int32_t StrikeOutOffset() const { return metrics_.strikeOut; }

  // Rendered at the first use and kept; Latin-1 without a lookup, since
  // every glyph of every line is asked for on every draw.
  const Glyph& GlyphFor(char32_t codePoint) {
    if (codePoint < 256 && latinReady_[codePoint]) return latin_[codePoint];
    return GlyphFirstTime(codePoint);
  }
  const uint8_t* Image(const Glyph& glyph) const { return pool_.data() + glyph.offset; }

  // What fontconfig chose, for tests and diagnostics.
  const std::string& Family() const { return family_; }
  const std::string& File() const { return file_; }

 private:
  Glyph Render(char32_t codePoint);

  std::unique_ptr<Impl> impl_;
  Metrics metrics_;
  std::string family_;
  std::string file_;
  const Glyph& GlyphFirstTime(char32_t codePoint);

  Glyph latin_[256];
  bool latinReady_[256] = {};
  std::unordered_map<char32_t, Glyph> others_;
  std::vector<uint8_t> pool_;
};

// The face for a description, shared by every font with the same family,
// weight, slant and height; null when no face can be found or opened.
FaceSize* FindFace(const LogFont& description);

}  // namespace Murmurel::platform::raster
