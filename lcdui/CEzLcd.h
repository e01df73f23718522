// The one class of the LCD kit the application talks to. It is itself the
// application's single LCD page and owns the output device; it creates the
// page's text and icon objects, hands out their CLCDBase pointers as
// handles and checks every handle it is given against its own objects.
// The first Refresh connects to the LCD manager; a failure there is final
// for the manager, but an output attached later still opens the page.
#pragma once

#include <cstdint>

#include "lcdui/CLCDManager.h"
#include "lcdui/CLCDOutput.h"
#include "lcdui/configure_callback_record.h"
#include "platform/drawing.h"

namespace Murmurel {

class CEzLcd : public CLCDManager {
 public:
  // `name` is kept as a pointer: the caller keeps the text alive as
  // long as the facade. Nothing is connected until the first Refresh.
  CEzLcd(const char16_t* name, int32_t lcdWidth, int32_t lcdHeight);
  // Deletes every object made through the facade and shuts the output down.
  ~CEzLcd() override;

  // kind kScrollingText or kStaticText (CLCDBase::objectKind); size class 0
  // small, 2 large, any other the middle one; alignment 0 left, 1 centred,
  // 2 right. Null for another kind.
  CLCDBase* AddTextObject(int32_t kind, int32_t sizeClass, int32_t alignment, int32_t pixelWidth);
  // The icon is drawn, never copied or destroyed: the caller keeps it alive.
  CLCDBase* AddIconObject(const platform::Icon* icon, int32_t iconWidth, int32_t iconHeight);

  // Each returns S_OK, or E_FAIL and changes nothing for a handle that is
  // not one of this page's objects; SetObjectText also for an icon.
  HRESULT SetObjectText(CLCDBase* handle, const char16_t* text);
  HRESULT SetObjectOrigin(CLCDBase* handle, int32_t x, int32_t y);
  HRESULT SetObjectVisible(CLCDBase* handle, BOOL show);

  // As seen by the last Refresh that read the buttons; index 0 to 3, FALSE
  // for any other.
  BOOL IsButtonDown(int index) const;
  // A device is open now, or an attached frame output (the browser
  // mirror) is; independent of whether the first Refresh worked.
  bool IsDeviceOpen();
  // The keyboard's device alone is open (the LCD manager answered).
  bool IsKeyboardOpen() { return output.IsOpened() != FALSE; }
  // An output beside the keyboard (not owned; it outlives the facade). With
  // one attached and open, a first Refresh that cannot reach the LCD
  // manager still opens the page: the frames go to that output alone. One
  // attached after such a Refresh opens the page at the next Refresh.
  void AttachFrameOutput(LcdFrameOutput* extra);
  // Sent with every frame: 0 hidden, 128 normal, 0x800000FF alert.
  void SetPagePriority(uint32_t priorityWord);
  // The first call connects, registering the configure callback of
  // `record` when one is given; later calls ignore the record. Every call
  // after a successful first one advances time, renders and sends the page
  // and reads the buttons.
  void Refresh(const configureCallbackRecord* record = nullptr);

  // The handle when it is one of this page's objects, otherwise null. The
  // handle is only compared, never followed.
  CLCDBase* FindObject(const CLCDBase* handle);

  // buttonMask 1, 2, 4 or 8 for buttons 0 to 3; other values are ignored.
  void OnSoftButtonDown(uint32_t buttonMask) override;
  void OnSoftButtonUp(uint32_t buttonMask) override;

 protected:
  static constexpr int kButtons = 4;

  int32_t width;
  int32_t height;
  const char16_t* friendlyName;
  CLCDOutput output;
  BOOL refreshPending = TRUE;
  BOOL pageOpen = FALSE;
  BOOL buttonDown[kButtons] = {};

 private:
  void SetButton(uint32_t buttonMask, BOOL down);
};

}  // namespace Murmurel
