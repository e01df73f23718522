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
  void roundBegins(uint64_t round) override;
  void roundEnded(uint64_t round, uint64_t quietSince) override;
  // Wakes the driver and waits at most `milliseconds`; false on timeout.
  bool settle(connectionDriver& driver, uint32_t milliseconds);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // The last round begun, and the newest round a quiet verdict covers.
  uint64_t begun_ = 0;
  uint64_t quietSince_ = 0;
};

}  // namespace Murmurel
