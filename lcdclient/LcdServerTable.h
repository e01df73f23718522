// The table of operations the LCD manager's library hands out from its
// export "GetInterface" (called with 1). Slot order is the manager's.
#pragma once

#include <cstdint>

#include "lcdclient/LcdRecords.h"

namespace Murmurel {

struct LcdServerTable {
  uint32_t(OUTSIDE_CALL* init)();                             // slot 0
  uint32_t(OUTSIDE_CALL* deInit)();                           // slot 1
  uint32_t(OUTSIDE_CALL* connect)(LcdConnectRecord* record);  // slot 2
  void* unused;                                               // slot 3, never called
  uint32_t(OUTSIDE_CALL* disconnect)(int32_t connection);     // slot 4
  uint32_t(OUTSIDE_CALL* enumerate)(int32_t connection, int32_t index,
                                    LcdDeviceDescription* description);        // slot 5
  uint32_t(OUTSIDE_CALL* open)(LcdOpenRecord* record);                         // slot 6
  uint32_t(OUTSIDE_CALL* close)(int32_t device);                               // slot 7
  uint32_t(OUTSIDE_CALL* readSoftButtons)(int32_t device, uint32_t* buttons);  // slot 8
  uint32_t(OUTSIDE_CALL* updateBitmap)(int32_t device, const LcdScreenBitmap* bitmap,
                                       uint32_t priority);  // slot 9
};
static_assert(sizeof(LcdServerTable) == 10 * sizeof(void*), "ten slots");

using LcdGetInterface = const LcdServerTable*(OUTSIDE_CALL*)(uint32_t version);
constexpr uint32_t kLcdInterfaceVersion = 1;

}  // namespace Murmurel
