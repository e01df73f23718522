/*
 * Finds a font for a LogFont description and turns its characters into one-bit bitmaps. FindFace
 * looks in a process-wide list first; on a miss Fontconfig picks a file, OpenFace sizes it with
 * FreeType, and the result is remembered. The FaceSize then renders each character once, on first
 * use, into a shared byte pool. FindFace returns plain pointers: the library owns the faces and
 * keeps them until the process ends. Nothing here locks the lists or glyph caches, so callers have
 * to keep to one thread at a time.
 */
#include "platform/standin/raster_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/library.h"
#include "platform/text.h"

namespace Murmurel::platform::raster {

// Owns the FreeType face. It must be destroyed before the FT_Library that the face came from.
struct FaceSize::Impl {
  FT_Face face = nullptr;
  bool embolden = false;
  ~Impl() {
    if (face) FT_Done_Face(face);
  }
};

FaceSize::FaceSize(std::unique_ptr<Impl> impl, const Metrics& metrics, std::string family,
                   std::string file)
    : impl_(std::move(impl)),
      metrics_(metrics),
      family_(std::move(family)),
      file_(std::move(file)) {}
// Defined here, where Impl is complete, because destroying impl_ needs its destructor.
FaceSize::~FaceSize() = default;

// Keeps code points below 256 in a directly indexed table with ready flags, and the rest in a map.
// A character that failed to render is stored as well, as an empty glyph, so it is not tried
// again.
const Glyph& FaceSize::GlyphFirstTime(char32_t codePoint) {
  if (codePoint < 256) {
    if (!latinReady_[codePoint]) {
      latin_[codePoint] = Render(codePoint);
      latinReady_[codePoint] = true;
    }
    return latin_[codePoint];
  }
  auto found = others_.find(codePoint);
  if (found != others_.end()) return found->second;
  return others_.emplace(codePoint, Render(codePoint)).first->second;
}

// Renders one character and appends its rows to pool_. A glyph that cannot be loaded comes back
// empty; one that has no pixels, such as a space, still carries its advance.
Glyph FaceSize::Render(char32_t codePoint) {
  Glyph glyph;
  FT_Face face = impl_->face;
  // A missing character shows the font's default glyph, as GDI does.
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return glyph;
  FT_GlyphSlot slot = face->glyph;
  // Must come before the advance is read, since emboldening widens that as well.
  if (impl_->embolden) FT_GlyphSlot_Embolden(slot);
  // FreeType counts in 64ths of a pixel; adding 32 rounds to the nearest whole one: 448 gives 7,
  // and 480 (7.5 pixels) gives 8.
  glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0)
    return glyph;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int32_t>(bitmap.width);
  glyph.rows = static_cast<int32_t>(bitmap.rows);
  // Rows are packed to whole bytes: a glyph 9 pixels wide takes (9 + 7) / 8 = 2 bytes per row.
  glyph.pitch = (glyph.width + 7) / 8;
  // An offset, not a pointer, because the resize below may move the whole pool.
  glyph.offset = static_cast<uint32_t>(pool_.size());
  pool_.resize(pool_.size() + static_cast<size_t>(glyph.pitch) * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // A negative pitch means the bottom row comes first in memory. With 3 rows and pitch -2, row 0
    // is read at byte 4 and row 2 at byte 0, so the pool always holds the top row first.
    const unsigned char* src = bitmap.pitch >= 0
                                   ? bitmap.buffer + static_cast<size_t>(row) * bitmap.pitch
                                   : bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) *
                                                         static_cast<size_t>(-bitmap.pitch);
    // Copies only the packed width, as FreeType may pad its own rows to a longer pitch.
    std::memcpy(pool_.data() + glyph.offset + static_cast<size_t>(row) * glyph.pitch, src,
                static_cast<size_t>(glyph.pitch));
  }
  return glyph;
}

namespace {

// The project's rules, beside the program or else in the source tree; with
// neither, the system's configuration (text then depends on the machine).
FcConfig* LoadConfig() {
  std::string beside = ProgramDirectory();
  // The name is appended as it stands, so the directory has to end with a separator. If the
  // directory is unknown, the empty path fails the access check and the next candidate is tried.
  if (!beside.empty()) beside += "murmurel-fonts.conf";
  const std::string candidates[] = {beside, MURMUREL_FONTS_CONF_SOURCE};
  for (const std::string& file : candidates) {
    if (access(file.c_str(), R_OK) != 0) continue;
    FcConfig* config = FcConfigCreate();
    if (!config) break;
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
      return config;
    }
    // A file that does not parse, or whose fonts cannot be listed, is dropped and the next
    // candidate gets its turn.
    FcConfigDestroy(config);
  }
  return FcInitLoadConfigAndFonts();
}

// What makes two requests the same font. The height is kept as requested, so 0 and 16 are separate
// entries although both open at the same size.
struct Key {
  std::u16string family;
  int32_t height;
  int32_t weight;
  bool italic;
  bool operator==(const Key& o) const {
    return family == o.family && height == o.height && weight == o.weight && italic == o.italic;
  }
};

struct Library {
  FT_Library freetype = nullptr;
  FcConfig* config = nullptr;
  // Borrowed pointers into `faces`; null records a description that no face serves.
  std::vector<std::pair<Key, FaceSize*>> byDescription;
  std::vector<std::unique_ptr<FaceSize>> faces;

  Library() {
    if (FT_Init_FreeType(&freetype) != 0) freetype = nullptr;
    config = LoadConfig();
  }
  ~Library() {
    // Faces must go before FT_Done_FreeType, which frees what they refer to. Members are destroyed
    // only after this body, so leaving it to them would be too late.
    faces.clear();
    if (config) FcConfigDestroy(config);
    if (freetype) FT_Done_FreeType(freetype);
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Sizes the face from the logical height as GDI's font mapper does:
// negative is the character height (the em square), positive the cell
// height (ascent + descent), 0 a default.
std::unique_ptr<FaceSize> OpenFace(Library& library, const std::string& file, int index,
                                   int32_t height, bool embolden, const std::string& family) {
  // Owns the face from the moment it opens, so a later nullptr return closes it.
  auto impl = std::make_unique<FaceSize::Impl>();
  if (FT_New_Face(library.freetype, file.c_str(), index, &impl->face) != 0) return nullptr;
  impl->embolden = embolden;
  FT_Face face = impl->face;
  double upm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double winAscent = os2 ? os2->usWinAscent : face->ascender;
  // FreeType's descender is negative below the baseline, while the OS/2 value is positive; the
  // sign is flipped so both mean a distance downwards.
  double winDescent = os2 ? os2->usWinDescent : -face->descender;
  if (winAscent + winDescent <= 0) {
    winAscent = upm * 0.9;
    winDescent = upm * 0.2;
  }
  // 0 asks for the mapper's default, a 16-pixel cell.
  constexpr int32_t kDefaultHeight = 16;
  constexpr int32_t kLargest = 1024;
  if (height == 0) height = kDefaultHeight;
  // Clamped before the negation below, since the lowest int32_t has no positive counterpart.
  height = std::clamp(height, -kLargest, kLargest);
  // A cell height is met by the nearest whole em, whose metrics may then
  // differ from the request by a pixel, as with GDI's mapper.
  double em = height < 0 ? -height : std::max(1, Round(height * upm / (winAscent + winDescent)));
  // For 2048 units per em, ascent 1854 and descent 434, height 16 gives em 14 (14.3 rounded),
  // ascent 13 and descent 3. Height -16 gives em 16, ascent 14 and descent 3, a cell of 17.
  int32_t ascent = Round(winAscent * em / upm);
  int32_t descent = Round(winDescent * em / upm);
  // At 72 dpi one point is one pixel, so the em goes in as pixels times 64: 14 becomes 896.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
    return nullptr;
  FaceSize::Metrics metrics;
  metrics.ascent = ascent;
  metrics.descent = descent;
  // The position is negative below the baseline; it becomes a distance downwards of at least one
  // pixel, so the line never touches the baseline row.
  metrics.underline = std::max(1, Round(-face->underline_position * em / upm));
  metrics.strikeOut = os2 && os2->yStrikeoutPosition > 0 ? Round(os2->yStrikeoutPosition * em / upm)
                                                         : std::max(1, ascent / 3);
  auto result = std::make_unique<FaceSize>(std::move(impl), metrics, family, file);
  return result;
}

}  // namespace

FaceSize* FindFace(const LogFont& description) {
  Library& library = TheLibrary();
  if (!library.freetype || !library.config) return nullptr;
  // Weight 0 means no preference and is taken as 400, so both share one entry in the list.
  int32_t weight = description.weight == 0 ? 400 : std::clamp(description.weight, 1, 1000);
  // Reads at most 31 characters, so a name that fills its array without a terminator does not run
  // past the end.
  Key key{std::u16string(description.faceName,
                         std::find(description.faceName, description.faceName + 31, u'\0')),
          description.height, weight, description.italic != 0};
  for (const auto& entry : library.byDescription) {
    if (entry.first == key) return entry.second;
  }

  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  std::string family = Utf16ToUtf8(key.family);
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Fontconfig has its own weight scale, on which 400 becomes 80 and 700 becomes 200; the
  // comparison with FC_WEIGHT_DEMIBOLD below needs that scale.
  int fcWeight = FcWeightFromOpenType(weight);
  FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
  FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configuration's rules and then the defaults have to be applied before FcFontMatch, which
  // expects a completed pattern. The match is the nearest font, so its family may differ from the
  // one requested.
  FcConfigSubstitute(library.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(library.config, pattern, &result);
  FcPatternDestroy(pattern);

  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  // Stays regular if the match names no weight, so a bold request is then emboldened.
  int matchedWeight = FC_WEIGHT_REGULAR;
  std::unique_ptr<FaceSize> face;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily);
    // GDI makes a bold of a face that has none; so do we.
    bool embolden = fcWeight >= FC_WEIGHT_DEMIBOLD && matchedWeight < FC_WEIGHT_DEMIBOLD;
    face = OpenFace(library, reinterpret_cast<const char*>(file), index, description.height,
                    embolden, matchedFamily ? reinterpret_cast<const char*>(matchedFamily) : "");
  }
  // `file` and `matchedFamily` point into the match, so it may be released only after OpenFace has
  // made its copies.
  if (match) FcPatternDestroy(match);
  // A description no face serves is remembered as well, so that every text
  // drawn with it does not search again.
  FaceSize* found = face.get();
  // Growing the vector moves only the owning pointers, not the faces, so pointers handed out
  // earlier stay valid.
  if (face) library.faces.push_back(std::move(face));
  library.byDescription.emplace_back(std::move(key), found);
  return found;
}

}  // namespace Murmurel::platform::raster
