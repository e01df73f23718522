/*
 * Keeps one page's pixels in a bitmap that device-context calls draw into and that is read
 * directly through bits. Initialize builds the context, the colour table, the bitmap and then the
 * record, and any failure goes through Shutdown, so no half-built surface remains. Drawing belongs
 * between BeginDraw and EndDraw, with hPrevBitmap serving as the open flag. GetScreenBitmap then
 * copies the finished pixels into the record.
 */
#include "lcdui/CLCDGfx.h"

#include <cstring>
#include <new>

namespace Murmurel {

namespace {

constexpr int32_t kPixelsPerMetre = 3200;

void FillBitmapInfo(platform::BitmapInfo256& info, int32_t width, int32_t height) {
  info = platform::BitmapInfo256{};
  info.header.size = 40;
  info.header.width = width;
  info.header.height = -height;  // top row first
  info.header.planes = 1;
  info.header.bitCount = 8;
  info.header.compression = 0;
  info.header.sizeImage = static_cast<uint32_t>(width * height);
  info.header.xPelsPerMeter = kPixelsPerMetre;
  info.header.yPelsPerMeter = kPixelsPerMetre;
  info.header.clrUsed = 256;
  info.header.clrImportant = 256;
  for (int i = 0; i < 256; ++i) {
    // A pixel's byte is its index: white exactly where the LCD lights it.
    uint8_t level = i > kLcdLitThreshold ? 255 : 0;
    info.colors[i].red = level;
    info.colors[i].green = level;
    info.colors[i].blue = level;
    info.colors[i].reserved = 0;
  }
}

}  // namespace

CLCDGfx::~CLCDGfx() { Shutdown(); }

HRESULT CLCDGfx::Initialize(int surfaceWidth, int surfaceHeight) {
  width = surfaceWidth;
  height = surfaceHeight;
  // The record has room for the LCD's pixels only.
  if (width != kLcdWidth || height != kLcdHeight) {
    Shutdown();
    return E_FAIL;
  }

  hdc = platform::DeviceContext::CreateMemory();
  if (!hdc.IsValid()) {
    Shutdown();
    return E_FAIL;
  }

  bitmapInfo.reset(new (std::nothrow) platform::BitmapInfo256);
  if (!bitmapInfo) {
    Shutdown();
    return E_OUTOFMEMORY;
  }
  FillBitmapInfo(*bitmapInfo, width, height);

  hBitmap = platform::DibSection::Create(hdc, *bitmapInfo);
  if (!hBitmap.IsValid()) {
    Shutdown();
    return E_FAIL;
  }
  bits = hBitmap.Bits();

  screenBitmap.reset(new (std::nothrow) LcdScreenBitmap);
  if (!screenBitmap) {
    Shutdown();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CLCDGfx::Shutdown() {
  screenBitmap.reset();
  // A bitmap still selected into the context cannot be deleted; give the
  // context its own bitmap back first.
  if (hPrevBitmap != nullptr && hdc.IsValid()) hdc.RestoreBitmap(hPrevBitmap);
  // bits points into this bitmap's memory, so both go together.
  hBitmap = platform::DibSection();
  bits = nullptr;
  hPrevBitmap = nullptr;
  bitmapInfo.reset();
  hdc = platform::DeviceContext();
  width = 0;
  height = 0;
}

void CLCDGfx::BeginDraw() {
  // Selecting again would return the surface's own bitmap as the previous one, and the context's
  // original would be lost.
  if (hPrevBitmap != nullptr || !hdc.IsValid()) return;
  hPrevBitmap = hdc.SelectBitmap(hBitmap);
  hdc.SetTextColor(platform::MakeColor(255, 255, 255));
  hdc.SetBackgroundColor(platform::MakeColor(0, 0, 0));
}

void CLCDGfx::ClearScreen() {
  if (!hdc.IsValid()) return;
  hdc.FillRectBlack(platform::Rect{0, 0, width, height});
}

void CLCDGfx::EndDraw() {
  if (hPrevBitmap == nullptr) return;
  // Drawing calls may still be queued; they must reach the bitmap before GetScreenBitmap reads its
  // memory directly.
  hdc.Flush();
  hdc.RestoreBitmap(hPrevBitmap);
  hPrevBitmap = nullptr;
}

platform::DeviceContext* CLCDGfx::GetHDC() { return hdc.IsValid() ? &hdc : nullptr; }

const platform::DibSection* CLCDGfx::GetHBITMAP() const {
  return hBitmap.IsValid() ? &hBitmap : nullptr;
}

LcdScreenBitmap* CLCDGfx::GetScreenBitmap() {
  // Initialize makes the record last and Shutdown drops it first, so a record implies valid bits
  // and size.
  if (!screenBitmap) return nullptr;
  screenBitmap->format = kLcdBitmapFormat;
  // One block copy is enough: bitmap rows are padded to four bytes, and 160 divides by four, so
  // the 160 * 43 = 6880 bytes have no gaps.
  std::memcpy(screenBitmap->pixels, bits, static_cast<size_t>(width) * static_cast<size_t>(height));
  return screenBitmap.get();
}

}  // namespace Murmurel
