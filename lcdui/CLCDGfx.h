// The off-screen canvas of one LCD page: a 160 x 43 bitmap of one byte per
// pixel with a black-and-white colour table, selected into a memory device
// context while the page draws, and exported as the LCD manager's record.
#pragma once

#include <cstdint>
#include <memory>

#include "lcdclient/LcdRecords.h"
#include "lcdui/hresult.h"
#include "platform/drawing.h"

namespace Murmurel {

class CLCDGfx {
 public:
  CLCDGfx() = default;
  virtual ~CLCDGfx();
  CLCDGfx(const CLCDGfx&) = delete;
  CLCDGfx& operator=(const CLCDGfx&) = delete;

  // S_OK; E_FAIL when the device context or the bitmap cannot be created
  // (or the size is not the LCD's, the only one the record holds);
  // E_OUTOFMEMORY when the header or the record cannot be allocated. Any
  // failure leaves the surface empty.
  HRESULT Initialize(int surfaceWidth, int surfaceHeight);
  // Releases everything Initialize made; harmless at any time, repeatedly.
  void Shutdown();

  // Opens drawing: selects the bitmap, white text on black. A second call
  // while open does nothing.
  void BeginDraw();
  // Paints the whole surface black.
  void ClearScreen();
  // Completes pending drawing and deselects the bitmap; nothing when closed.
  void EndDraw();

  // Where the page is being drawn now, in page pixels: every object's clip
  // is cut to it. The whole surface unless the page draws only a part.
  const platform::Rect& DrawBounds() const { return drawBounds; }
  void SetDrawBounds(const platform::Rect& bounds) { drawBounds = bounds; }

  // Null before Initialize and after Shutdown.
  platform::DeviceContext* GetHDC();
  const platform::DibSection* GetHBITMAP() const;
  // The record filled with the pixels as they are now; null when the
  // surface is empty. The same record is reused by every call.
  LcdScreenBitmap* GetScreenBitmap();

 protected:
  int32_t width = 0;
  int32_t height = 0;
  std::unique_ptr<LcdScreenBitmap> screenBitmap;
  std::unique_ptr<platform::BitmapInfo256> bitmapInfo;
  platform::DeviceContext hdc;
  platform::DibSection hBitmap;
  // What BeginDraw replaced in hdc; non-null exactly while drawing is open.
  platform::SelectionToken hPrevBitmap = nullptr;
  uint8_t* bits = nullptr;
  platform::Rect drawBounds{0, 0, kLcdWidth, kLcdHeight};
};

}  // namespace Murmurel
