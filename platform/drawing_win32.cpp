// Drawing on Windows: GDI itself, behind the wrappers of drawing.h.
#include <windows.h>
// The wrapper's own DrawText, not the header's DrawTextW.
#undef DrawText

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/drawing.h"
#include "platform/failure_injection.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

// In drawing_common.cpp.
void TellDrawingRefused(const char* what);
bool DrawingRefusedOnPurpose(const char* what);


namespace {

// ToLogFont and FromLogFont copy the face name as raw bytes, each with the size of its own
// destination array. Equal total size and equal name offset catch a drift between the two records
// at compile time.
static_assert(sizeof(LogFont) == sizeof(LOGFONTW), "LogFont mirrors LOGFONTW");
static_assert(offsetof(LogFont, faceName) == offsetof(LOGFONTW, lfFaceName), "face name offset");
// DibSection::Create copies the header and colour table as one block, so these two must match byte
// for byte.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "header mirrors GDI's");
static_assert(sizeof(RgbQuad) == sizeof(RGBQUAD), "colour entry mirrors GDI's");
static_assert(sizeof(DrawTextParams) == sizeof(DRAWTEXTPARAMS), "parameter record mirrors GDI's");

HDC Dc(void* handle) { return static_cast<HDC>(handle); }
RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

LOGFONTW ToLogFont(const LogFont& in) {
  LOGFONTW out{};
  out.lfHeight = in.height;
  out.lfWidth = in.width;
  out.lfEscapement = in.escapement;
  out.lfOrientation = in.orientation;
  out.lfWeight = in.weight;
  out.lfItalic = in.italic;
  out.lfUnderline = in.underline;
  out.lfStrikeOut = in.strikeOut;
  out.lfCharSet = in.charSet;
  out.lfOutPrecision = in.outPrecision;
  out.lfClipPrecision = in.clipPrecision;
  out.lfQuality = in.quality;
  out.lfPitchAndFamily = in.pitchAndFamily;
  std::memcpy(out.lfFaceName, in.faceName, sizeof(out.lfFaceName));
  // A name that fills all 32 units has no terminator; this cuts it to 31 so that GDI doesn't read
  // past the array.
  out.lfFaceName[LF_FACESIZE - 1] = 0;
  return out;
}

LogFont FromLogFont(const LOGFONTW& in) {
  LogFont out;
  out.height = in.lfHeight;
  out.width = in.lfWidth;
  out.escapement = in.lfEscapement;
  out.orientation = in.lfOrientation;
  out.weight = in.lfWeight;
  out.italic = in.lfItalic;
  out.underline = in.lfUnderline;
  out.strikeOut = in.lfStrikeOut;
  out.charSet = in.lfCharSet;
  out.outPrecision = in.lfOutPrecision;
  out.clipPrecision = in.lfClipPrecision;
  out.quality = in.lfQuality;
  out.pitchAndFamily = in.lfPitchAndFamily;
  std::memcpy(out.faceName, in.lfFaceName, sizeof(out.faceName));
  out.faceName[31] = 0;
  return out;
}

}  // namespace

// ---- Font

Font::~Font() {
  // A stock font belongs to the system and has owned_ false, so it is left alone. A created font
  // should be out of every device context by now: restore the previous font first.
  if (handle_ && owned_) DeleteObject(static_cast<HGDIOBJ>(handle_));
}

Font Font::Create(const LogFont& description) {
  LOGFONTW lf = ToLogFont(description);
  Font font;
  if (DrawingRefusedOnPurpose("font")) return font;
  font.handle_ = CreateFontIndirectW(&lf);
  font.owned_ = font.handle_ != nullptr;
  if (font.handle_ == nullptr) TellDrawingRefused("font");
  return font;
}

Font Font::StockDefaultGui() {
  Font font;
  if (DrawingRefusedOnPurpose("stock font")) return font;
  font.handle_ = GetStockObject(DEFAULT_GUI_FONT);
  font.owned_ = false;
  if (font.handle_ == nullptr) TellDrawingRefused("stock font");
  return font;
}

// Works for created and stock fonts alike. On each failure path *out keeps its old contents, since
// it is written only after GDI has filled the local record.
bool Font::Describe(LogFont* out) const {
  if (!handle_ || !out) return false;
  LOGFONTW lf{};
  if (GetObjectW(static_cast<HGDIOBJ>(handle_), sizeof(lf), &lf) == 0) return false;
  *out = FromLogFont(lf);
  return true;
}

// ---- Icon

Icon::~Icon() {
  // The icon is loaded without LR_SHARED, so this object owns it and has to destroy it.
  if (handle_) DestroyIcon(static_cast<HICON>(handle_));
}

Icon Icon::LoadFromFile(const std::u16string& path, int width, int height) {
  Icon icon;
  // The path goes through unchanged: a bare name is resolved by the loader
  // against the current directory, as the system does for icon files.
  if (InjectedFailure(InjectedCall::IconLoad, Utf16ToUtf8(path))) return icon;
  icon.handle_ = LoadImageW(nullptr, AsWide(path), IMAGE_ICON, width, height, LR_LOADFROMFILE);
  return icon;
}

// ---- DibSection

DibSection::~DibSection() {
  // GDI allocated the pixel memory along with the bitmap, so this also ends the life of bits_.
  // Call RestoreBitmap first if the bitmap is still selected.
  if (handle_) DeleteObject(static_cast<HGDIOBJ>(handle_));
}

DibSection DibSection::Create(const DeviceContext& dc, const BitmapInfo256& info) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } native;
  static_assert(sizeof(native) == sizeof(BitmapInfo256), "same layout as GDI's");
  std::memcpy(&native, &info, sizeof(native));
  DibSection dib;
  if (DrawingRefusedOnPurpose("bitmap")) return dib;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(Dc(dc.NativeHandle()), reinterpret_cast<BITMAPINFO*>(&native),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    TellDrawingRefused("bitmap");
    return dib;
  }
  dib.handle_ = bitmap;
  dib.bits_ = static_cast<uint8_t*>(bits);
  return dib;
}

// ---- DeviceContext

DeviceContext::~DeviceContext() {
  if (handle_) DeleteDC(Dc(handle_));
}

DeviceContext DeviceContext::CreateMemory() {
  DeviceContext dc;
  if (DrawingRefusedOnPurpose("device context")) return dc;
  dc.handle_ = CreateCompatibleDC(nullptr);
  if (dc.handle_ == nullptr) TellDrawingRefused("device context");
  return dc;
}

// The token is the bitmap that was selected before; hand it to RestoreBitmap before the new bitmap
// or this context is destroyed. Null means nothing was selected. GDI allows a bitmap in only one
// context at a time.
SelectionToken DeviceContext::SelectBitmap(const DibSection& bitmap) {
  if (!handle_ || !bitmap.IsValid()) return nullptr;
  return SelectObject(Dc(handle_), static_cast<HGDIOBJ>(bitmap.NativeHandle()));
}

// A null token is ignored, so a failed SelectBitmap can be paired with this call without a check.
void DeviceContext::RestoreBitmap(SelectionToken previous) {
  if (handle_ && previous) SelectObject(Dc(handle_), static_cast<HGDIOBJ>(previous));
}

SelectionToken DeviceContext::SelectFont(const Font& font) {
  if (!handle_ || !font.IsValid()) return nullptr;
  return SelectObject(Dc(handle_), static_cast<HGDIOBJ>(font.NativeHandle()));
}

void DeviceContext::RestoreFont(SelectionToken previous) {
  if (handle_ && previous) SelectObject(Dc(handle_), static_cast<HGDIOBJ>(previous));
}

// The rectangle is in device units, so the viewport origin does not shift it. The right and bottom
// edges lie outside the clip.
void DeviceContext::SetClipRect(const Rect& deviceRect) {
  if (!handle_) return;
  HRGN region = CreateRectRgn(deviceRect.left, deviceRect.top, deviceRect.right, deviceRect.bottom);
  if (!region) return;
  SelectClipRgn(Dc(handle_), region);  // the DC keeps a copy
  DeleteObject(region);
}

void DeviceContext::RemoveClip() {
  if (handle_) SelectClipRgn(Dc(handle_), nullptr);
}

// Returns the origin that was in force, to be passed back here to undo the change; without a
// context it is (0, 0).
Point DeviceContext::SetViewportOrigin(Point origin) {
  POINT previous{};
  if (handle_) SetViewportOrgEx(Dc(handle_), origin.x, origin.y, &previous);
  return Point{previous.x, previous.y};
}

// Moves relative to the current origin: from (10, 5), an offset of (3, -2) sets (13, 3) and
// returns (10, 5).
Point DeviceContext::OffsetViewportOrigin(int32_t dx, int32_t dy) {
  POINT previous{};
  if (handle_) OffsetViewportOrgEx(Dc(handle_), dx, dy, &previous);
  return Point{previous.x, previous.y};
}

Color DeviceContext::SetTextColor(Color color) {
  // The :: picks the GDI function; without it the name would find this member. The old colour is
  // returned, and the 0 for a missing context equals black.
  return handle_ ? ::SetTextColor(Dc(handle_), color) : 0;
}

Color DeviceContext::SetBackgroundColor(Color color) {
  return handle_ ? ::SetBkColor(Dc(handle_), color) : 0;
}

int DeviceContext::SetBackgroundMode(int mode) {
  return handle_ ? ::SetBkMode(Dc(handle_), mode) : 0;
}

int DeviceContext::SetMapMode(int mode) { return handle_ ? ::SetMapMode(Dc(handle_), mode) : 0; }

void DeviceContext::FillRectBlack(const Rect& rect) {
  if (!handle_) return;
  RECT r = ToRect(rect);
  // FillRect leaves out the right and bottom edges: 0 to 10 paints pixels 0 to 9. A stock brush
  // needs no deletion.
  FillRect(Dc(handle_), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Inverting the same rectangle a second time brings the old pixels back.
void DeviceContext::InvertRect(const Rect& rect) {
  if (!handle_) return;
  RECT r = ToRect(rect);
  ::InvertRect(Dc(handle_), &r);
}

int DeviceContext::DrawText(std::u16string_view text, Rect& rect, uint32_t format,
                            DrawTextParams* params) {
  // GDI takes the length as an int. A larger size would turn negative, and -1 would mean
  // zero-terminated text.
  if (!handle_ || text.size() > 0x7FFFFFFF) return 0;
  RECT r = ToRect(rect);
  DRAWTEXTPARAMS native{};
  DRAWTEXTPARAMS* nativeParams = nullptr;
  if (params) {
    // GDI identifies the record by its size, so cbSize must be set before the call.
    native.cbSize = sizeof(native);
    native.iTabLength = params->tabLength;
    native.iLeftMargin = params->leftMargin;
    native.iRightMargin = params->rightMargin;
    nativeParams = &native;
  }
  // The string is never written to: DT_MODIFYSTRING is not passed through.
  format &= ~static_cast<uint32_t>(DT_MODIFYSTRING);
  int height = DrawTextExW(Dc(handle_), const_cast<wchar_t*>(AsWide(text)),
                           static_cast<int>(text.size()), &r, format, nativeParams);
  // Reports how many characters were processed; the early return above leaves lengthDrawn
  // unchanged.
  if (params) params->lengthDrawn = native.uiLengthDrawn;
  // Only a measuring call changes the caller's rectangle; a drawing call leaves it as given.
  if (format & textformat::CalcRect) rect = Rect{r.left, r.top, r.right, r.bottom};
  return height;
}

bool DeviceContext::DrawIcon(const Icon& icon, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
  if (!handle_ || !icon.IsValid()) return false;
  return DrawIconEx(Dc(handle_), x, y, static_cast<HICON>(icon.NativeHandle()), width, height, 0,
                    nullptr, DI_NORMAL) != FALSE;
}

// GDI batches calls per thread. Call this on the drawing thread before touching a DibSection's
// pixels directly, or pending drawing may land afterwards.
void DeviceContext::Flush() { GdiFlush(); }

}  // namespace Murmurel::platform
