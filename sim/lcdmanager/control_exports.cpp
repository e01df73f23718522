// The control functions of control_abi.h, exported with C linkage.
#include <string>
#include <thread>

#include "sim/common/sim_export.h"
#include "sim/lcdmanager/control_abi.h"
#include "sim/lcdmanager/manager_state.h"

namespace Murmurel::sim {

namespace {
// Each control function reaches the manager through this accessor, so they all act on the same
// state.
lcdManagerState& state() { return lcdManagerState::instance(); }
}  // namespace

SIM_EXPORT void lcdsimReset() { state().reset(); }
SIM_EXPORT int32_t lcdsimIsInitialised() { return state().isInitialised() ? 1 : 0; }

SIM_EXPORT uint32_t lcdsimConnectCount() { return state().connectCount(); }
// The three getters share this contract: 0 when the record was filled in, -1 when there is nothing
// at that index. The C++ wrapper ends its loop on the -1.
SIM_EXPORT int32_t lcdsimGetConnect(uint32_t index, lcdsimConnectInfo* out) {
  return state().connectAt(index, out) ? 0 : -1;
}
SIM_EXPORT uint64_t lcdsimFrameTotal() { return state().frameTotal(); }
SIM_EXPORT uint32_t lcdsimFrameCount() { return state().frameCount(); }
SIM_EXPORT int32_t lcdsimGetFrame(uint32_t index, lcdsimFrameInfo* out) {
  return state().frameAt(index, out) ? 0 : -1;
}
SIM_EXPORT uint32_t lcdsimCallCount() { return state().callCount(); }
SIM_EXPORT int32_t lcdsimGetCall(uint32_t index, lcdsimCallInfo* out) {
  return state().callAt(index, out) ? 0 : -1;
}

SIM_EXPORT void lcdsimFailNext(uint32_t operation, uint32_t code, int32_t times) {
  state().failNext(operation, code, times);
}
// Flags cross the C boundary as int32_t, and any nonzero value counts as true.
SIM_EXPORT void lcdsimSetDevicePresent(int32_t present) { state().setDevicePresent(present != 0); }
SIM_EXPORT void lcdsimNoDeviceForEnumerates(uint32_t count) {
  state().noDeviceForEnumerates(count);
}
SIM_EXPORT void lcdsimNoDeviceForMilliseconds(uint32_t milliseconds) {
  state().noDeviceForMilliseconds(milliseconds);
}
SIM_EXPORT void lcdsimQueueButtonRead(uint32_t word, uint32_t result) {
  state().queueButtonRead(word, result);
}
SIM_EXPORT void lcdsimHoldButtons(uint32_t word) { state().holdButtons(word); }

// Calls the configure callback on a thread of the manager's own, as the
// real manager does, and waits for it. -1 when there is no callback.
SIM_EXPORT int32_t lcdsimCallConfigure(int32_t connection, uint32_t* result) {
  // The target is a local copy, taken before the callback starts.
  configureTarget target = state().findConfigureTarget(connection);
  if (target.connection == -1) return -1;
  using callbackFn = uint32_t(OUTSIDE_CALL*)(int32_t, void*);
  // The pointer is stored untyped, so the calling convention must be restored here; it has to
  // match how clients declare their callback.
  auto callback = reinterpret_cast<callbackFn>(target.callback);
  uint32_t answer = 0;
  // The lambda refers to locals of this function. Joining before they are read or go out of scope
  // keeps them valid and makes the plain, non-atomic answer visible here.
  std::thread caller([&] { answer = callback(target.connection, target.context); });
  caller.join();
  // Callers that do not want the answer may pass null.
  if (result) *result = answer;
  return 0;
}

SIM_EXPORT int32_t lcdsimSetView(int32_t on) { return state().setView(on != 0) ? 1 : 0; }
SIM_EXPORT int32_t lcdsimRecordTo(const char* path) {
  // A null path becomes an empty one, since a std::string must not be built from a null pointer.
  return state().recordTo(path ? std::string(path) : std::string()) ? 0 : -1;
}

}  // namespace Murmurel::sim
