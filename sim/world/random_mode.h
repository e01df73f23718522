// The random mode: a seeded generator that changes the world and plans
// faults once per poll, so that many polls with odd answers can be driven
// reproducibly. It only changes what the answers are made from; the answers
// themselves come from answers.cpp like every other answer.
#pragma once

#include <cstdint>
#include <string>

#include "sim/world/faults.h"
#include "sim/world/world.h"

namespace Murmurel::sim {

class randomDriver {
 public:
  explicit randomDriver(uint32_t seed);
  // Adds the channels the mode moves players between.
  void prepare(simWorld& world);
  void step(simWorld& world, faultPlan& faults);

 private:
  uint32_t next();
  int32_t below(int32_t bound);
  bool chance(int32_t perMille) { return below(1000) < perMille; }
  std::string randomName();
  int32_t randomChannel(const simWorld& world);
  int32_t randomOther(const simWorld& world);
  void joinOne(simWorld& world);

  uint64_t state_;
};

}  // namespace Murmurel::sim
