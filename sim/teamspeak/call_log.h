// Which entry points were called, in order (the most recent few thousand)
// and how often each (all of them), for tests to read back. Recording a
// call takes no memory: the names are the entry points' own literals.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sim/common/bounded_ring.h"

namespace Murmurel::sim {

class callLog {
 public:
  // entry must outlive the log (a string literal).
  void record(const char* entry);
  int32_t count(std::string_view entry) const;
  // The logged names, oldest first, one per line.
  std::string lines() const;
  void clear();

 private:
  static constexpr std::size_t kKept = 4096;
  boundedRing<const char*> entries_{kKept};
  std::map<std::string, int32_t, std::less<>> counts_;
};

}  // namespace Murmurel::sim
