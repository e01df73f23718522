// The handle tests and tools have on the stand-in LCD manager. It loads the
// very library the client layer loads through the registry (same path, so
// the same copy in the process) and calls its control functions; the
// manager's state outlives the client layer's de-init while this is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/library.h"
#include "sim/lcdmanager/control_abi.h"

namespace Murmurel::sim {

struct lcdConnectionInfo {
  std::u16string friendlyName;
  uint64_t words[6] = {};  // the connect record's six fields as the manager read them
  uint32_t result = 0;
  int32_t connection = -1;  // -1 when refused
  bool connected = false;   // still open
};

struct lcdFrameInfo {
  uint64_t sequence = 0;
  int32_t device = -1;
  uint32_t priority = 0;
  uint32_t format = 0;
  uint32_t tick = 0;
  std::vector<uint8_t> pixels;  // 160 x 43, as sent
};

class lcdManagerControl {
 public:
  // The stand-in built beside the running program.
  static std::string standInPath();
  // Beside it, for the client layer's failure tests: a manager whose
  // "GetInterface" gives no table or an incomplete one (lcdfaultySetMode),
  // and a library without "GetInterface".
  static std::string faultyManagerPath();
  static std::string noEntryLibraryPath();
  // Writes the registry value through which the client layer finds the
  // manager (HKLM; on Linux the registry stand-in's file). False on failure.
  static bool registerStandIn(const std::string& path = standInPath());

  explicit lcdManagerControl(const std::string& path = standInPath());
  // False when the library or one of its control functions is missing.
  bool isLoaded() const { return loaded_; }

  // Forgets connections, devices, recordings, faults and queued reads;
  // handles count from their first values again.
  void reset();
  // Whether the manager's init slot ran (and de-init has not since).
  bool isInitialised();

  // Every connect call, refused ones too, oldest first (the last 256).
  std::vector<lcdConnectionInfo> connections();
  // Frames the manager accepted, oldest first (the last 512), and how many
  // arrived in all since the last reset.
  std::vector<lcdFrameInfo> frames();
  uint64_t frameTotal();
  // Every call in order (the last 16384); button reads alone; the
  // operations alone.
  std::vector<lcdsimCallInfo> calls(uint32_t from = 0);  // from: skip the first ones
  // The newest `count` calls (fewer when the log holds fewer), oldest first.
  std::vector<lcdsimCallInfo> recentCalls(uint32_t count);
  std::vector<lcdsimCallInfo> buttonReads();
  std::vector<uint32_t> operations();

  // The next `times` calls of the operation fail with `code` and do
  // nothing else (times -1: until cleared; 0 clears). Connect refused is
  // failNext(lcdsimOpConnect, code, n).
  void failNext(uint32_t operation, uint32_t code, int32_t times = 1);
  // Unplugging makes enumerate answer 259 and open devices answer 1167 to
  // sends and reads; after plugging in again the client must open anew.
  void setDevicePresent(bool present);
  // Enumerate answers 259 for the next `count` calls...
  void noDeviceForEnumerates(uint32_t count);
  // ... or until this many milliseconds from now, on the manager's own
  // clock (the real one: the test program's clock seam is not the library's).
  void noDeviceForMilliseconds(uint32_t milliseconds);
  // One read each, in order: the word written and the result returned.
  // Without queued reads a read gives the held word (and the view's keys).
  void queueButtonRead(uint32_t word, uint32_t result = 0);
  void holdButtons(uint32_t word);
  // Calls the configure callback of `connection` (-1: the newest that
  // registered one) on a thread of the manager's, waits, and gives its
  // result; nothing when there is no callback.
  std::optional<uint32_t> callConfigure(int32_t connection = -1);
  // The emulator view on or off (also MURMUREL_LCD_VIEW=1 at load).
  bool setView(bool on);
  // Changed frames as text to a file for lcdview (empty path: stop).
  bool recordTo(const std::string& path);

 private:
  struct functions {
    void (*reset)();
    int32_t (*isInitialised)();
    uint32_t (*connectCount)();
    int32_t (*getConnect)(uint32_t, lcdsimConnectInfo*);
    uint64_t (*frameTotal)();
    uint32_t (*frameCount)();
    int32_t (*getFrame)(uint32_t, lcdsimFrameInfo*);
    uint32_t (*callCount)();
    int32_t (*getCall)(uint32_t, lcdsimCallInfo*);
    void (*failNext)(uint32_t, uint32_t, int32_t);
    void (*setDevicePresent)(int32_t);
    void (*noDeviceForEnumerates)(uint32_t);
    void (*noDeviceForMilliseconds)(uint32_t);
    void (*queueButtonRead)(uint32_t, uint32_t);
    void (*holdButtons)(uint32_t);
    int32_t (*callConfigure)(int32_t, uint32_t*);
    int32_t (*setView)(int32_t);
    int32_t (*recordTo)(const char*);
  };

  platform::Library library_;
  functions fn_{};
  bool loaded_ = false;
};

}  // namespace Murmurel::sim
