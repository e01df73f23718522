// The byte mode, for fuzzing: before every call, the next bytes of a given
// stream decide what changes in the world (joins, leaves, moves, names of
// any bytes, speakers, flags, privileges, the state), whether the call
// fails and with which result and error text, what count it reports, and
// whether the error text loses its terminator. Like the random mode it only
// changes what the answers are made from; answers.cpp still writes them.
// Once the stream is used up the client answers from its world as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace Murmurel::sim {

class byteDriver {
 public:
  explicit byteDriver(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Adds the channels the mode moves players between.
  void prepare(simWorld& world);
  void beforeCall(const std::string& entry, simWorld& world, faultPlan& faults);
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  // 0 once the stream is used up.
  uint8_t take();
  int32_t takeInt32();
  std::string takeName();
  std::string takeErrorText();
  int32_t takeCount();
  int32_t takePlayerId(const simWorld& world);
  int32_t takeChannelId() { return 1 + take() % 6; }
  void change(simWorld& world, faultPlan& faults);

  std::vector<uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace Murmurel::sim
