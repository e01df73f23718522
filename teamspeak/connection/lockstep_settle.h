// For tests and benchmarks that drive a client and a simulator in one
// process: waits until the driver has had a quiet round that began after
// the wait was asked for (everything that had arrived read and handled,
// everything queued written, nothing outstanding). It watches the driver
// from outside its loop, as its observer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "teamspeak/connection/connection_driver.h"

namespace Murmurel {

class lockstepSettle final : public connectionObserver {
 public:
  void roundBegins() override;
  void roundEnded(bool quiet) override;
  // Wakes the driver and waits at most `milliseconds`; false on timeout.
  bool settle(connectionDriver& driver, uint32_t milliseconds);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Rounds begun, and the number of the last one that ended quiet.
  uint64_t begun_ = 0;
  uint64_t lastQuiet_ = 0;
};

}  // namespace Murmurel
