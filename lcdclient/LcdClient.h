// The LCD manager client layer: finds the manager's library through the
// registry, loads it and forwards each operation to its table. Results are
// Win32 error numbers, 0 for success; every forwarder returns 1062 while the
// layer is not initialised. Main thread only.
#pragma once

#include <cstdint>

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

constexpr uint32_t kLcdSuccess = 0;
constexpr uint32_t kLcdNoMoreItems = 259;          // enumerate: no device present
constexpr uint32_t kLcdNotStarted = 1062;          // the layer is not initialised
constexpr uint32_t kLcdDeviceNotConnected = 1167;  // the device is gone
constexpr uint32_t kLcdAlreadyInitialized = 1247;
constexpr uint32_t kLcdServerUnavailable = 1722;  // library not found, loaded or bound

// Where the manager registers its library (platform/outside_components.h).
using platform::kLcdServerBinaryKey;

// 0, or 1247 when initialised already, or 1722 when the library cannot be
// found, loaded or bound; otherwise the manager's own init result (the layer
// counts as initialised whatever that is).
uint32_t LcdClientInit();
// 0 when not initialised; otherwise the manager's de-init result.
uint32_t LcdClientDeInit();

uint32_t LcdClientConnect(LcdConnectRecord* record);
uint32_t LcdClientDisconnect(int32_t connection);
uint32_t LcdClientEnumerate(int32_t connection, int32_t index, LcdDeviceDescription* description);
uint32_t LcdClientOpen(LcdOpenRecord* record);
uint32_t LcdClientClose(int32_t device);
uint32_t LcdClientReadSoftButtons(int32_t device, uint32_t* buttons);
uint32_t LcdClientUpdateBitmap(int32_t device, const LcdScreenBitmap* bitmap, uint32_t priority);

}  // namespace Murmurel
