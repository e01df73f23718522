// Drawing on an off-screen device context: the subset of GDI the LCD kit
// uses. Windows: GDI itself. Linux: our own raster over an 8-bit DIB with a
// colour table, text through FreeType (the face found by fontconfig).
//
// Rectangles are half-open: right and bottom are excluded, as in GDI.
// Coordinates given to drawing calls are logical (MM_TEXT: pixels) and are
// moved by the viewport origin; clip rectangles are in device pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Murmurel::platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// 0x00BBGGRR, as GDI's COLORREF.
using Color = uint32_t;
constexpr Color MakeColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}

// Background modes and mapping mode, with GDI's numbers.
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;
constexpr int kMapModeText = 1;

// Text-drawing flags, with GDI's DT_ values.
namespace textformat {
constexpr uint32_t Left = 0x0;
constexpr uint32_t Center = 0x1;
constexpr uint32_t Right = 0x2;
constexpr uint32_t WordBreak = 0x10;
constexpr uint32_t SingleLine = 0x20;
constexpr uint32_t NoClip = 0x100;
constexpr uint32_t CalcRect = 0x400;
constexpr uint32_t NoPrefix = 0x800;
}  // namespace textformat

// The parameter record of DrawTextEx: size 20, tab length, margins, and the
// number of characters drawn (written back).
struct DrawTextParams {
  uint32_t size = 20;
  int32_t tabLength = 0;
  int32_t leftMargin = 0;
  int32_t rightMargin = 0;
  uint32_t lengthDrawn = 0;
};

// A logical font description, field for field as GDI's LOGFONTW.
struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  char16_t faceName[32] = {};  // NUL-terminated, at most 31 characters
};

// Bitmap header and colour table, as BITMAPINFOHEADER and RGBQUAD.
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows top row first
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0: uncompressed RGB
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
struct BitmapInfo256 {
  BitmapInfoHeader header;
  RgbQuad colors[256];
};

class DeviceContext;

// A font; move-only. A stock font is not owned and never deleted.
class Font {
 public:
  Font() = default;
  ~Font();
  Font(Font&& other) noexcept;
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // An invalid font on failure.
  static Font Create(const LogFont& description);
  // The default GUI font (stock object).
  static Font StockDefaultGui();

  bool IsValid() const { return handle_ != nullptr; }
  // Fills `out` with the font's full description; false and `out`
  // untouched when the font is invalid.
  bool Describe(LogFont* out) const;
  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  bool owned_ = false;
};

// An icon loaded from an .ico file; move-only, destroyed with the object.
class Icon {
 public:
  Icon() = default;
  ~Icon();
  Icon(Icon&& other) noexcept;
  Icon& operator=(Icon&& other) noexcept;
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  // Loads the entry that best fits width x height from an .ico file (BMP
  // entries at 1, 4, 8, 24 and 32 bits with their AND mask, and PNG
  // entries). A path without folder is looked up the way the system's icon
  // loader does it. An invalid icon on failure.
  static Icon LoadFromFile(const std::u16string& path, int width, int height);

  bool IsValid() const { return handle_ != nullptr; }
  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// A device-independent bitmap section; move-only.
class DibSection {
 public:
  DibSection() = default;
  ~DibSection();
  DibSection(DibSection&& other) noexcept;
  DibSection& operator=(DibSection&& other) noexcept;
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  // Creates an 8-bit section described by `info` (colours from its table,
  // as RGB) against `dc`; its pixels start at 0. Invalid on failure.
  static DibSection Create(const DeviceContext& dc, const BitmapInfo256& info);

  bool IsValid() const { return handle_ != nullptr; }
  // Pixel memory: rows of the header's width, stride rounded up to 4 bytes.
  uint8_t* Bits() const { return bits_; }
  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  uint8_t* bits_ = nullptr;
};

// What a Select call replaced, to be handed back to the matching Restore.
// Selecting into a fresh device context yields a non-null token (the
// context's default object).
using SelectionToken = void*;

// A memory device context compatible with the screen; move-only.
class DeviceContext {
 public:
  DeviceContext() = default;
  ~DeviceContext();
  DeviceContext(DeviceContext&& other) noexcept;
  DeviceContext& operator=(DeviceContext&& other) noexcept;
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Invalid on failure.
  static DeviceContext CreateMemory();
  bool IsValid() const { return handle_ != nullptr; }

  SelectionToken SelectBitmap(const DibSection& bitmap);
  void RestoreBitmap(SelectionToken previous);
  // An invalid font leaves the current one selected and returns null.
  SelectionToken SelectFont(const Font& font);
  void RestoreFont(SelectionToken previous);

  // The clip region, a rectangle in device pixels; RemoveClip selects none.
  void SetClipRect(const Rect& deviceRect);
  void RemoveClip();

  // Each returns the previous value.
  Point SetViewportOrigin(Point origin);
  Point OffsetViewportOrigin(int32_t dx, int32_t dy);
  Color SetTextColor(Color color);
  Color SetBackgroundColor(Color color);
  int SetBackgroundMode(int mode);
  int SetMapMode(int mode);

  void FillRectBlack(const Rect& rect);
  void InvertRect(const Rect& rect);

  // DrawTextEx: draws `text` in `rect` with `format` (textformat flags) and
  // the margins of `params`, cut off at the rectangle unless NoClip. With
  // CalcRect nothing is drawn and `rect` receives the extent of the text.
  // Returns the height of the text, 0 on failure.
  int DrawText(std::u16string_view text, Rect& rect, uint32_t format, DrawTextParams* params);

  // DrawIconEx with mask and image, stretched to width x height.
  bool DrawIcon(const Icon& icon, int32_t x, int32_t y, int32_t width, int32_t height);

  // Completes pending drawing so the pixel memory can be read.
  void Flush();

  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

}  // namespace Murmurel::platform
