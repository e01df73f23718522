// The records exchanged with the LCD manager's library. Their layout is the
// manager's: on the 32-bit build every field is one 32-bit word; on 64-bit
// Linux every field of the connect record is pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/outside_components.h"

namespace Murmurel {

// The manager calls this when the user asks to configure the applet: with a
// connection number (unused) and the context registered beside it. Returns 0.
using LcdConfigureCallback = uint32_t(OUTSIDE_CALL*)(int32_t connection, void* context);

// Handles of the manager are signed 32-bit values; -1 means none.
constexpr int32_t kLcdNoHandle = -1;

struct LcdConnectRecord {
  const char16_t* friendlyName = nullptr;
  uintptr_t flagA = 0;
  uintptr_t flagB = 0;
  LcdConfigureCallback configCallback = nullptr;
  void* configContext = nullptr;
  // Filled by connect. Pointer-sized like the other fields; the value is a
  // 32-bit handle.
  intptr_t connection = 0;
};
static_assert(sizeof(LcdConnectRecord) == 6 * sizeof(void*), "six words");

struct LcdOpenRecord {
  int32_t connection = kLcdNoHandle;
  int32_t index = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t device = 0;  // filled by open
};
static_assert(sizeof(LcdOpenRecord) == 20, "five 32-bit words");

// Filled by enumerate; nothing of it is read.
struct LcdDeviceDescription {
  uint8_t bytes[16] = {};
};
static_assert(sizeof(LcdDeviceDescription) == 16, "16 bytes");

using platform::kLcdHeight;
using platform::kLcdLitThreshold;
using platform::kLcdWidth;
constexpr uint32_t kLcdBitmapFormat = 1;

struct LcdScreenBitmap {
  uint32_t format = kLcdBitmapFormat;
  uint8_t pixels[kLcdWidth * kLcdHeight] = {};  // row-major, top row first
};
static_assert(sizeof(LcdScreenBitmap) == 6884, "the manager's frame size");
static_assert(offsetof(LcdScreenBitmap, pixels) == 4, "pixels follow the format word");

}  // namespace Murmurel
