// The stand-in LCD manager's control functions for tests and for trying
// things by hand: plain C with the C calling convention on both builds,
// exported beside "GetInterface". control.h wraps them for C++.
#pragma once

#include <cstdint>

#include "platform/outside_components.h"

namespace Murmurel::sim {

// Operations, numbered by their slot in the table of operations.
enum lcdsimOperation : uint32_t {
  lcdsimOpInit = 0,
  lcdsimOpDeInit = 1,
  lcdsimOpConnect = 2,
  lcdsimOpDisconnect = 4,
  lcdsimOpEnumerate = 5,
  lcdsimOpOpen = 6,
  lcdsimOpClose = 7,
  lcdsimOpReadSoftButtons = 8,
  lcdsimOpUpdateBitmap = 9,
};

constexpr uint32_t lcdsimNameCapacity = 256;
constexpr uint32_t lcdsimPixelCount = platform::kLcdWidth * platform::kLcdHeight;

// One connect call, as the manager received it.
struct lcdsimConnectInfo {
  uint64_t words[6];                  // the six fields of the record, widened
  char16_t name[lcdsimNameCapacity];  // friendlyName up to its zero, at most 255 units
  uint32_t nameLength;
  uint32_t result;
  int32_t connection;  // the handle given back; -1 when refused
  int32_t connected;   // 1 while that connection is open
};

// One frame the manager accepted.
struct lcdsimFrameInfo {
  uint64_t sequence;  // shared with the calls, so frames and calls can be ordered
  int32_t device;
  uint32_t priority;
  uint32_t format;
  uint32_t tick;  // the manager's clock when the frame arrived
  uint8_t pixels[lcdsimPixelCount];
};

// One call of any operation.
struct lcdsimCallInfo {
  uint64_t sequence;
  uint32_t operation;  // lcdsimOperation
  uint32_t result;
  // connect: the connection given back (-1 when none); disconnect, enumerate
  // and open: the connection passed; close, read and update: the device.
  int32_t handle;
  // enumerate: the index; open: the device given back; update: the
  // priority; read: the button word after the call.
  uint32_t detail;
};

}  // namespace Murmurel::sim
