// Which entry points were called, in order (the most recent few thousand)
// and how often each (all of them), for tests to read back.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace Murmurel::sim {

class callLog {
 public:
  void record(const char* entry);
  int32_t count(const std::string& entry) const;
  // The logged names, oldest first, one per line.
  std::string lines() const;
  void clear();

 private:
  static constexpr std::size_t kKept = 4096;
  std::deque<std::string> entries_;
  std::map<std::string, int32_t> counts_;
};

}  // namespace Murmurel::sim
