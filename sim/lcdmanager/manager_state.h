// The stand-in LCD manager's state: connections and devices as handles, the
// frames it received, every call in order, and the faults it was told to
// show. One per process; the table's slots, the control functions and the
// emulator view's thread all go through it, under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/common/bounded_ring.h"
#include "sim/lcdmanager/control_abi.h"
#include "sim/lcdmanager/press_script.h"

namespace Murmurel::sim {

class emulatorView;

// What the emulator view draws in one pass.
struct viewSnapshot {
  bool hasFrame = false;
  uint64_t sequence = 0;
  uint32_t priority = 0;
  std::vector<uint8_t> pixels;
  std::u16string friendlyName;  // of the newest open connection
  bool deviceOpen = false;
  uint32_t heldButtons = 0;
};

// A configure callback as registered with a connection.
struct configureTarget {
  int32_t connection = -1;
  void* callback = nullptr;
  void* context = nullptr;
};

class lcdManagerState {
 public:
  static lcdManagerState& instance();
  lcdManagerState();
  ~lcdManagerState();

  // The table of operations, on the records as the client passes them.
  uint32_t init();
  uint32_t deInit();
  uint32_t connect(void* record);
  uint32_t disconnect(int32_t connection);
  uint32_t enumerate(int32_t connection, int32_t index, void* description);
  uint32_t open(void* record);
  uint32_t close(int32_t device);
  uint32_t readSoftButtons(int32_t device, uint32_t* buttons);
  uint32_t updateBitmap(int32_t device, const void* bitmap, uint32_t priority);

  // Control: see control.h for what each does.
  void reset();
  bool isInitialised();
  uint32_t connectCount();
  bool connectAt(uint32_t index, lcdsimConnectInfo* out);
  uint64_t frameTotal();
  uint32_t frameCount();
  bool frameAt(uint32_t index, lcdsimFrameInfo* out);
  uint32_t callCount();
  bool callAt(uint32_t index, lcdsimCallInfo* out);
  void failNext(uint32_t operation, uint32_t code, int32_t times);
  void setDevicePresent(bool present);
  void noDeviceForEnumerates(uint32_t count);
  void noDeviceForMilliseconds(uint32_t milliseconds);
  void queueButtonRead(uint32_t word, uint32_t result);
  void holdButtons(uint32_t word);
  bool recordTo(const std::string& path);
  bool setView(bool on);

  // The callback of `connection`, or with -1 of the newest connection that
  // registered one; connection -1 in the result when there is none.
  configureTarget findConfigureTarget(int32_t connection);
  // The view's keys: hold a button until the given tick.
  void pressButton(uint32_t mask, uint32_t untilTick);
  viewSnapshot snapshot();

 private:
  struct connectionEntry {
    std::u16string name;
    void* callback = nullptr;
    void* context = nullptr;
  };
  struct deviceEntry {
    int32_t connection = -1;
    bool gone = false;  // unplugged while open: sends and reads fail with 1167
  };
  struct fault {
    uint32_t code = 0;
    int32_t remaining = 0;  // -1: until cleared
  };
  struct queuedRead {
    uint32_t word = 0;
    uint32_t result = 0;
  };

  uint32_t logCall(uint32_t operation, uint32_t result, int32_t handle, uint32_t detail);
  bool takeFault(uint32_t operation, uint32_t* code);
  bool deviceAbsent();
  uint32_t heldButtonsNow() const;
  void closeConnectionDevices(int32_t connection);
  void recordFrame(int32_t device, uint32_t priority, const uint8_t* pixels);
  void logEvent(const std::string& line);
  void stopView();

  std::mutex mutex_;
  bool initialised_ = false;
  uint64_t sequence_ = 0;
  int32_t nextConnection_ = 101;
  int32_t nextDevice_ = 201;
  std::map<int32_t, connectionEntry> connections_;
  std::map<int32_t, deviceEntry> devices_;
  // Bounded recordings: enough for any test, small enough to forget, and
  // kept without memory per call.
  boundedRing<lcdsimConnectInfo> connects_{256};
  boundedRing<lcdsimFrameInfo> frames_{512};
  uint64_t frameTotal_ = 0;
  boundedRing<lcdsimCallInfo> calls_{16384};
  std::map<uint32_t, fault> faults_;
  bool devicePresent_ = true;
  uint32_t noDeviceEnumerates_ = 0;
  bool noDeviceUntilSet_ = false;
  uint32_t noDeviceUntil_ = 0;
  std::deque<queuedRead> buttonReads_;
  uint32_t heldWord_ = 0;
  uint32_t viewPressUntil_[4] = {};
  bool viewPressed_[4] = {};
  std::ofstream recording_;
  // The last frame written to the recording: its priority, and 1 for each
  // lit pixel.
  bool recordedAny_ = false;
  uint32_t recordedPriority_ = 0;
  uint8_t recordedLit_[lcdsimPixelCount] = {};

  // For whole programs under an end-to-end test (see README.md): every
  // frame recorded, planned presses, connects and disconnects in a file.
  bool recordAll_ = false;
  std::vector<pressWindow> presses_;
  uint64_t buttonReadCount_ = 0;
  std::ofstream eventLog_;

  // The view has its own lock: stopping it waits for its thread, which
  // takes mutex_ in every pass.
  std::mutex viewMutex_;
  bool viewWanted_ = false;
  std::unique_ptr<emulatorView> view_;
};

}  // namespace Murmurel::sim
