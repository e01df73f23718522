// Drawing on Linux: the wrappers of drawing.h over our own raster (see
// standin/raster_*.h). Every primitive moves its rectangle by the viewport origin,
// cuts it by the clip box, and hands what is left to the span primitives.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/drawing.h"
#include "platform/failure_injection.h"
#include "platform/standin/raster_ico.h"
#include "platform/standin/raster_objects.h"
#include "platform/standin/raster_spans.h"
#include "platform/standin/raster_text.h"
#include "platform/text.h"

namespace Murmurel::platform {

// In drawing_common.cpp.
void TellDrawingRefused(const char* what);
bool DrawingRefusedOnPurpose(const char* what);


namespace raster {

// The bitmap a new context starts with, so its slot is filled before a caller selects one. It is
// built once, on first use, and shared by the contexts; its single pixel still takes a 4-byte row.
BitmapObject* StockBitmap() {
  static BitmapObject* bitmap = [] {
    auto* b = new BitmapObject;
    b->stock = true;
    b->width = 1;
    b->height = 1;
    b->stride = 4;
    b->pixels.assign(4, 0);
    b->colors[1] = RgbQuad{255, 255, 255, 0};
    return b;
  }();
  return bitmap;
}

FontObject* StockFont() {
  // The default GUI font as Windows describes it.
  static FontObject* font = [] {
    auto* f = new FontObject;
    f->stock = true;
    // A negative height asks for the character height without internal leading, here 11 pixels,
    // rather than the cell height.
    f->description.height = -11;
    f->description.weight = 400;
    f->description.pitchAndFamily = 0x22;  // variable pitch, Swiss
    std::u16string_view face = u"MS Shell Dlg";
    // Copies 12 characters and no terminator; the zeros faceName starts with end the string.
    std::copy(face.begin(), face.end(), f->description.faceName);
    return f;
  }();
  return font;
}

}  // namespace raster

namespace {

// The wrappers keep their objects as void*, so these casts hold only while a handle goes to its
// own kind. A null handle stays null, which callers test for.
raster::DcObject* Dc(void* handle) { return static_cast<raster::DcObject*>(handle); }
raster::FontObject* FontOf(void* handle) { return static_cast<raster::FontObject*>(handle); }
raster::BitmapObject* BitmapOf(void* handle) { return static_cast<raster::BitmapObject*>(handle); }
raster::IconObject* IconOf(void* handle) { return static_cast<raster::IconObject*>(handle); }

// Rectangle fills and inversions go through PatBlt in GDI: a reversed edge
// pair covers the pixels after the smaller edge up to the larger one.
Rect AsPatBlt(Rect r) {
  // Stops at the largest value, as adding 1 there would overflow.
  auto next = [](int32_t v) { return v == INT32_MAX ? v : v + 1; };
  // Left 10 and right 4 become left 5 and right 11, which covers pixels 5 to 10. Equal edges are
  // left alone and stay empty.
  if (r.right < r.left) r = Rect{next(r.right), r.top, next(r.left), r.bottom};
  if (r.bottom < r.top) r = Rect{r.left, next(r.bottom), r.right, next(r.top)};
  return r;
}

// Puts `object` into a context's slot and returns what was there. The
// token is only an address: the caller keeps the object alive until it
// restores it, as with GDI.
template <typename T>
T* Reselect(T*& slot, T* object) {
  T* previous = slot;
  // Retained before the old one is released: if both are the same object, releasing first could
  // free it while it is being selected again.
  slot = raster::Retain(object);
  raster::Release(previous);
  return previous;
}

}  // namespace

// ---- Font

Font::~Font() {
  // The shared stock font is not owned, so destroying its wrapper must leave it alone.
  if (owned_) raster::Release(FontOf(handle_));
}

Font Font::Create(const LogFont& description) {
  if (DrawingRefusedOnPurpose("font")) return Font();
  auto* object = new raster::FontObject;
  object->description = description;
  object->description.faceName[31] = 0;
  Font font;
  font.handle_ = object;
  font.owned_ = true;
  return font;
}

Font Font::StockDefaultGui() {
  Font font;
  if (DrawingRefusedOnPurpose("stock font")) return font;
  font.handle_ = raster::StockFont();
  font.owned_ = false;
  return font;
}

bool Font::Describe(LogFont* out) const {
  if (!handle_ || !out) return false;
  *out = FontOf(handle_)->description;
  return true;
}

// ---- Icon

Icon::~Icon() { delete IconOf(handle_); }

Icon Icon::LoadFromFile(const std::u16string& path, int width, int height) {
  Icon icon;
  if (InjectedFailure(InjectedCall::IconLoad, Utf16ToUtf8(path))) return icon;
  auto decoded = std::make_unique<raster::IconObject>();
  if (raster::LoadIcoFile(path, width, height, decoded.get())) icon.handle_ = decoded.release();
  return icon;
}

// ---- DibSection

DibSection::~DibSection() { raster::Release(BitmapOf(handle_)); }

DibSection DibSection::Create(const DeviceContext& dc, const BitmapInfo256& info) {
  DibSection dib;
  const BitmapInfoHeader& h = info.header;
  // Only what this raster draws on: 8 bits per pixel, uncompressed.
  constexpr int32_t kLargest = 16384;
  if (!dc.IsValid() || h.size < 40 || h.planes != 1 || h.bitCount != 8 || h.compression != 0 ||
      h.width <= 0 || h.width > kLargest || h.height == 0 || h.height < -kLargest ||
      h.height > kLargest || h.clrUsed > 256) {
    return dib;
  }
  if (DrawingRefusedOnPurpose("bitmap")) return dib;
  auto* bitmap = new raster::BitmapObject;
  bitmap->width = h.width;
  bitmap->height = h.height < 0 ? -h.height : h.height;
  bitmap->topDown = h.height < 0;
  bitmap->stride = (static_cast<uint32_t>(h.width) + 3u) & ~3u;
  bitmap->pixels.assign(static_cast<size_t>(bitmap->stride) * static_cast<size_t>(bitmap->height),
                        0);
  uint32_t colors = h.clrUsed == 0 ? 256 : h.clrUsed;
  std::memcpy(bitmap->colors, info.colors, sizeof(RgbQuad) * colors);
  dib.handle_ = bitmap;
  dib.bits_ = bitmap->pixels.data();
  return dib;
}

// ---- DeviceContext

DeviceContext::~DeviceContext() {
  // A moved-from context has no object and is skipped. Otherwise the context lets go of what is
  // still selected before it is deleted.
  if (raster::DcObject* dc = Dc(handle_)) {
    raster::Release(dc->bitmap);
    raster::Release(dc->font);
    delete dc;
  }
}

DeviceContext DeviceContext::CreateMemory() {
  if (DrawingRefusedOnPurpose("device context")) return DeviceContext();
  auto* dc = new raster::DcObject;
  dc->bitmap = raster::StockBitmap();
  dc->font = raster::StockFont();
  DeviceContext context;
  context.handle_ = dc;
  return context;
}

SelectionToken DeviceContext::SelectBitmap(const DibSection& bitmap) {
  raster::DcObject* dc = Dc(handle_);
  // Null means nothing was selected. RestoreBitmap ignores a null token, so a failed select can
  // still be paired with its restore.
  if (!dc || !bitmap.IsValid()) return nullptr;
  return Reselect(dc->bitmap, BitmapOf(bitmap.NativeHandle()));
}

void DeviceContext::RestoreBitmap(SelectionToken previous) {
  raster::DcObject* dc = Dc(handle_);
  // Restoring is another selection: the old object is retained again and the current one released.
  // The token must therefore still point to a living object.
  if (dc && previous) Reselect(dc->bitmap, static_cast<raster::BitmapObject*>(previous));
}

SelectionToken DeviceContext::SelectFont(const Font& font) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc || !font.IsValid()) return nullptr;
  return Reselect(dc->font, FontOf(font.NativeHandle()));
}

void DeviceContext::RestoreFont(SelectionToken previous) {
  raster::DcObject* dc = Dc(handle_);
  if (dc && previous) Reselect(dc->font, static_cast<raster::FontObject*>(previous));
}

void DeviceContext::SetClipRect(const Rect& deviceRect) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return;
  // A region's rectangle is put in order.
  dc->hasClip = true;
  // Only swaps reversed edges: left 50 and right 10 become 10 to 50, without the one-pixel shift
  // of AsPatBlt. The viewport origin is not added, since these are device pixels already.
  dc->clip = Rect{
      std::min(deviceRect.left, deviceRect.right), std::min(deviceRect.top, deviceRect.bottom),
      std::max(deviceRect.left, deviceRect.right), std::max(deviceRect.top, deviceRect.bottom)};
}

void DeviceContext::RemoveClip() {
  if (raster::DcObject* dc = Dc(handle_)) dc->hasClip = false;
}

Point DeviceContext::SetViewportOrigin(Point origin) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return Point{};
  Point previous = dc->viewport;
  dc->viewport = origin;
  return previous;
}

Point DeviceContext::OffsetViewportOrigin(int32_t dx, int32_t dy) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return Point{};
  Point previous = dc->viewport;
  // Added as unsigned so that a sum out of range wraps around; signed overflow would be undefined.
  dc->viewport.x =
      static_cast<int32_t>(static_cast<uint32_t>(previous.x) + static_cast<uint32_t>(dx));
  dc->viewport.y =
      static_cast<int32_t>(static_cast<uint32_t>(previous.y) + static_cast<uint32_t>(dy));
  return previous;
}

Color DeviceContext::SetTextColor(Color color) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return 0;
  Color previous = dc->textColor;
  // Keeps the three colour bytes and drops the top one: 0x02FF8000 is stored as 0xFF8000.
  dc->textColor = color & 0xFFFFFFu;
  return previous;
}

Color DeviceContext::SetBackgroundColor(Color color) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return 0;
  Color previous = dc->backgroundColor;
  dc->backgroundColor = color & 0xFFFFFFu;
  return previous;
}

int DeviceContext::SetBackgroundMode(int mode) {
  raster::DcObject* dc = Dc(handle_);
  // The valid modes are 1 and 2, so 0 can only mean failure, and the current mode is then
  // unchanged.
  if (!dc || (mode != kTransparent && mode != kOpaque)) return 0;
  int previous = dc->backgroundMode;
  dc->backgroundMode = mode;
  return previous;
}

int DeviceContext::SetMapMode(int mode) {
  // Only MM_TEXT (one logical unit per pixel) is drawn; other modes are
  // kept and reported, and draw as MM_TEXT.
  raster::DcObject* dc = Dc(handle_);
  if (!dc || mode < 1 || mode > 8) return 0;
  int previous = dc->mapMode;
  dc->mapMode = mode;
  return previous;
}

void DeviceContext::FillRectBlack(const Rect& rect) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return;
  // The edges are put in order while still logical, then moved by the viewport and cut to the clip
  // box last, because that box is in device pixels.
  Rect box = raster::Intersect(raster::ClipBox(*dc), raster::ToDevice(*dc, AsPatBlt(rect)));
  if (raster::IsEmpty(box)) return;
  // Pixels hold table indexes, not colours, so black has to be looked up in the table of the
  // selected bitmap.
  raster::FillBox(*dc->bitmap, box, raster::NearestIndex(*dc->bitmap, 0x000000));
}

void DeviceContext::InvertRect(const Rect& rect) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return;
  // The same steps as in FillRectBlack, so both cover the same pixels for a given rectangle.
  Rect box = raster::Intersect(raster::ClipBox(*dc), raster::ToDevice(*dc, AsPatBlt(rect)));
  if (raster::IsEmpty(box)) return;
  raster::InvertBox(*dc->bitmap, box);
}

int DeviceContext::DrawText(std::u16string_view text, Rect& rect, uint32_t format,
                            DrawTextParams* params) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc) return 0;
  // The rectangle goes on as given, neither moved nor cut here, and by reference, since CalcRect
  // writes the text's extent back into it.
  return raster::DrawTextOn(*dc, text, rect, format, params);
}

bool DeviceContext::DrawIcon(const Icon& icon, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
  raster::DcObject* dc = Dc(handle_);
  if (!dc || !icon.IsValid()) return false;
  const raster::IconObject& image = *IconOf(icon.NativeHandle());
  // A size of 0 draws at the icon's own size, as DrawIconEx does.
  if (width == 0) width = image.width;
  // Each size falls back on its own: width 0 with height 16 keeps the icon's width and draws 16
  // rows.
  if (height == 0) height = image.height;
  if (width < 0 || height < 0) return false;
  // The far edges are summed in 64 bits, as a signed 32-bit sum could overflow.
  Rect dest =
      raster::ToDevice(*dc, Rect{x, y, static_cast<int32_t>(static_cast<int64_t>(x) + width),
                                 static_cast<int32_t>(static_cast<int64_t>(y) + height)});
  // The destination is passed uncut beside the clip box, because the scale depends on its full
  // size; a rectangle cut beforehand would squeeze the whole icon into the visible part.
  raster::BlitIcon(*dc->bitmap, raster::ClipBox(*dc), dest, image);
  // Also true when the clip box hides the icon completely.
  return true;
}

// The raster draws at once; nothing is pending.
void DeviceContext::Flush() {}

}  // namespace Murmurel::platform
