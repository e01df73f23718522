// The manager's entry point: "GetInterface" and the table of operations it
// hands out, in the manager's calling convention.
#include <cstdint>

#include "sim/common/sim_export.h"
#include "sim/lcdmanager/interface_types.h"
#include "sim/lcdmanager/manager_state.h"

namespace Murmurel::sim {

namespace {

// The slots only pass their arguments on to the one shared state, which does the locking and
// checking. They exist because a member function cannot be stored in a plain function pointer.
uint32_t OUTSIDE_CALL slotInit() { return lcdManagerState::instance().init(); }
uint32_t OUTSIDE_CALL slotDeInit() { return lcdManagerState::instance().deInit(); }
uint32_t OUTSIDE_CALL slotConnect(LcdConnectRecord* record) {
  return lcdManagerState::instance().connect(record);
}
// Keeps the fourth place filled, so that disconnect and the slots after it stay where the client
// expects them.
uint32_t OUTSIDE_CALL slotUnused() { return 1; }  // 1: ERROR_INVALID_FUNCTION
uint32_t OUTSIDE_CALL slotDisconnect(int32_t connection) {
  return lcdManagerState::instance().disconnect(connection);
}
uint32_t OUTSIDE_CALL slotEnumerate(int32_t connection, int32_t index,
                                    LcdDeviceDescription* description) {
  return lcdManagerState::instance().enumerate(connection, index, description);
}
uint32_t OUTSIDE_CALL slotOpen(LcdOpenRecord* record) {
  return lcdManagerState::instance().open(record);
}
uint32_t OUTSIDE_CALL slotClose(int32_t device) {
  return lcdManagerState::instance().close(device);
}
uint32_t OUTSIDE_CALL slotReadSoftButtons(int32_t device, uint32_t* buttons) {
  return lcdManagerState::instance().readSoftButtons(device, buttons);
}
uint32_t OUTSIDE_CALL slotUpdateBitmap(int32_t device, const LcdScreenBitmap* bitmap,
                                       uint32_t priority) {
  return lcdManagerState::instance().updateBitmap(device, bitmap, priority);
}

// The order of the members is the interface: the client finds an operation by its position, so
// disconnect must stay the fifth pointer, at byte 32 with 8-byte pointers.
struct serverTable {
  uint32_t(OUTSIDE_CALL* init)();
  uint32_t(OUTSIDE_CALL* deInit)();
  uint32_t(OUTSIDE_CALL* connect)(LcdConnectRecord*);
  uint32_t(OUTSIDE_CALL* unused)();
  uint32_t(OUTSIDE_CALL* disconnect)(int32_t);
  uint32_t(OUTSIDE_CALL* enumerate)(int32_t, int32_t, LcdDeviceDescription*);
  uint32_t(OUTSIDE_CALL* open)(LcdOpenRecord*);
  uint32_t(OUTSIDE_CALL* close)(int32_t);
  uint32_t(OUTSIDE_CALL* readSoftButtons)(int32_t, uint32_t*);
  uint32_t(OUTSIDE_CALL* updateBitmap)(int32_t, const LcdScreenBitmap*, uint32_t);
};

// Filled by position, so it has to follow the member order above. Mixing up slots of different
// types fails to compile, but slotInit, slotDeInit and slotUnused share a type and could be
// swapped unnoticed.
const serverTable kTable = {
    slotInit,      slotDeInit, slotConnect, slotUnused,          slotDisconnect,
    slotEnumerate, slotOpen,   slotClose,   slotReadSoftButtons, slotUpdateBitmap};

}  // namespace

// Only version 1 of the table exists.
SIM_EXPORT const LcdServerTable* OUTSIDE_CALL GetInterface(uint32_t version) {
  // The client gets a pointer to the constant table itself, not a copy; it stays valid while the
  // library is loaded and is not to be freed.
  return version == 1 ? reinterpret_cast<const LcdServerTable*>(&kTable) : nullptr;
}

}  // namespace Murmurel::sim
