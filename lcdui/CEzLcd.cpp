#include "lcdui/CEzLcd.h"

#include "lcdui/CLCDIcon.h"
#include "lcdui/CLCDStreamingText.h"
#include "lcdui/CLCDText.h"
#include "platform/clock.h"

namespace Murmurel {

namespace {

constexpr const char16_t* kFaceName = u"Microsoft Sans Serif";
constexpr int kBold = 700;
constexpr uint32_t kNeverExpires = 0xFFFFFFFFu;

// Height of the object, font size, and how far the content is moved up.
struct sizeClassLayout {
  int32_t height;
  int points;
  // Negative values move the content up: the drawing collection clips to the object's rectangle
  // and then shifts the drawing by this amount. For size class 0 at y 10 the clip covers rows 10
  // to 21 while the content starts at row 7, so its top 3 rows are cut off.
  int32_t logicalY;
};

// Class 1 and every unknown class share the default, so an unexpected number still gets a layout.
sizeClassLayout LayoutOf(int32_t sizeClass) {
  switch (sizeClass) {
    case 0:
      return {12, 7, -3};
    case 2:
      return {20, 12, -4};
    default:
      return {13, 8, -2};
  }
}

}  // namespace

CEzLcd::CEzLcd(const char16_t* name, int32_t lcdWidth, int32_t lcdHeight)
    : width(lcdWidth), height(lcdHeight), friendlyName(name) {}

CEzLcd::~CEzLcd() {
  for (CLCDBase* object : objects) delete object;
  // Emptied before the output shuts down, so a walk over the list from there on meets no deleted
  // object.
  objects.clear();
  // Also when the first Refresh never ran or failed.
  output.Shutdown();
}

CLCDBase* CEzLcd::AddTextObject(int32_t kind, int32_t sizeClass, int32_t alignment,
                                int32_t pixelWidth) {
  const sizeClassLayout layout = LayoutOf(sizeClass);
  CLCDBase* object = nullptr;
  if (kind == kStaticText) {
    auto* text = new CLCDText();
    text->Initialize();
    text->SetOrigin(0, 0);
    text->SetFontFaceName(kFaceName);
    text->SetAlignment(alignment);
    // Opaque: the line erases its rectangle before it draws.
    text->SetBackgroundMode(platform::kOpaque);
    text->SetText(u" ");
    if (sizeClass == 2) text->SetFontWeight(kBold);
    text->SetSize(pixelWidth, layout.height);
    text->SetFontPointSize(layout.points);
    text->SetLogicalOrigin(0, layout.logicalY);
    // SetObjectText chooses its branch by this tag; left at kKindNotSet, the line would refuse new
    // text.
    text->SetObjectType(kStaticText);
    object = text;
  } else if (kind == kScrollingText) {
    auto* text = new CLCDStreamingText();
    text->Initialize();
    text->SetOrigin(0, 0);
    text->SetFontFaceName(kFaceName);
    text->SetAlignment(alignment);
    text->SetText(u" ");
    text->SetGapText(u"       ");
    text->SetSpeed(7);
    text->SetStepSize(7);
    text->SetStartDelay(2000);
    if (sizeClass == 2) text->SetFontWeight(kBold);
    text->SetSize(pixelWidth, layout.height);
    text->SetFontPointSize(layout.points);
    text->SetLogicalOrigin(0, layout.logicalY);
    text->SetObjectType(kScrollingText);
    object = text;
  } else {
    return nullptr;
  }
  AddObject(object);
  return object;
}

CLCDBase* CEzLcd::AddIconObject(const platform::Icon* icon, int32_t iconWidth, int32_t iconHeight) {
  auto* object = new CLCDIcon();
  object->Initialize();
  object->SetOrigin(0, 0);
  object->SetSize(iconWidth, iconHeight);
  object->SetIcon(icon, iconWidth, iconHeight);
  object->SetObjectType(kIcon);
  AddObject(object);
  return object;
}

CLCDBase* CEzLcd::FindObject(const CLCDBase* handle) {
  for (CLCDBase* object : objects) {
    if (object == handle) return object;
  }
  return nullptr;
}

HRESULT CEzLcd::SetObjectText(CLCDBase* handle, const char16_t* text) {
  CLCDBase* object = FindObject(handle);
  if (object == nullptr) return E_FAIL;
  // The kind tag picks the operation; the cast guards against an object
  // that was tagged by someone else.
  if (object->GetObjectType() == kStaticText) {
    auto* line = dynamic_cast<CLCDText*>(object);
    if (line == nullptr) return E_FAIL;
    line->SetText(text);
    return S_OK;
  }
  if (object->GetObjectType() == kScrollingText) {
    auto* line = dynamic_cast<CLCDStreamingText*>(object);
    if (line == nullptr) return E_FAIL;
    line->SetText(text);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CEzLcd::SetObjectOrigin(CLCDBase* handle, int32_t x, int32_t y) {
  CLCDBase* object = FindObject(handle);
  if (object == nullptr) return E_FAIL;
  object->SetOrigin(x, y);
  return S_OK;
}

HRESULT CEzLcd::SetObjectVisible(CLCDBase* handle, BOOL show) {
  CLCDBase* object = FindObject(handle);
  if (object == nullptr) return E_FAIL;
  object->SetVisible(show);
  return S_OK;
}

BOOL CEzLcd::IsButtonDown(int index) const {
  if (index < 0 || index >= kButtons) return FALSE;
  return buttonDown[index];
}

bool CEzLcd::IsDeviceOpen() { return output.IsOpened() != FALSE || output.HasOpenFrameOutput(); }

void CEzLcd::AttachFrameOutput(LcdFrameOutput* extra) { output.AttachFrameOutput(extra); }

void CEzLcd::SetPagePriority(uint32_t priorityWord) { output.SetPriority(priorityWord); }

// The mask is compared as a whole, not bit by bit: 4 sets buttonDown[2], but 3, for buttons 0 and
// 1 together, changes nothing. Report one button per call.
void CEzLcd::SetButton(uint32_t buttonMask, BOOL down) {
  switch (buttonMask) {
    case 1:
      buttonDown[0] = down;
      break;
    case 2:
      buttonDown[1] = down;
      break;
    case 4:
      buttonDown[2] = down;
      break;
    case 8:
      buttonDown[3] = down;
      break;
    default:
      break;
  }
}

void CEzLcd::OnSoftButtonDown(uint32_t buttonMask) { SetButton(buttonMask, TRUE); }

void CEzLcd::OnSoftButtonUp(uint32_t buttonMask) { SetButton(buttonMask, FALSE); }

void CEzLcd::Refresh(const configureCallbackRecord* record) {
  if (refreshPending) {
    SetExpiration(kNeverExpires);
    output.AddPage(this);
    LcdConnectRecord connect;
    connect.friendlyName = friendlyName;
    connect.flagA = 1;
    connect.flagB = 1;
    connect.configCallback = record != nullptr ? record->callback : nullptr;
    connect.configContext = record != nullptr ? record->context : nullptr;
    connect.connection = kLcdNoHandle;
    // Without the LCD manager another open output still shows the page;
    // the output then keeps asking a client layer that answers "not
    // started", which costs one call per pass.
    if (FAILED(output.Initialize(&connect)) && !output.HasOpenFrameOutput()) {
      pageOpen = FALSE;
    } else {
      output.LockPage(this);
      pageOpen = TRUE;
    }
    // Once per facade: a failure is not retried, and a record given to a
    // later call is not used.
    refreshPending = FALSE;
  } else if (!pageOpen && output.HasOpenFrameOutput()) {
    // The LCD manager could not be reached at the first call, and an output
    // beside it (the browser mirror, started later) has appeared since: the
    // page opens for that output. The manager is not asked again; the
    // output's connect attempts answer "not started" from the client layer.
    output.LockPage(this);
    pageOpen = TRUE;
  }
  if (pageOpen) {
    output.Update(platform::TickCount());
    output.Draw();
  }
}

}  // namespace Murmurel
