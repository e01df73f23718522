// Faults the tests (or a scenario, or the random mode) ask for: calls that
// fail, counts that lie, a player who leaves right after the speakers
// answer, an error text without its terminator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Murmurel::sim {

struct failure {
  int32_t result = 0;
  std::string text;
};

class faultPlan {
 public:
  // The next `times` calls of the entry point fail with result and text.
  void failNext(const std::string& entry, int32_t times, int32_t result, const std::string& text);
  // The failure due for this call, if any; uses one of its times up.
  std::optional<failure> takeFailure(std::string_view entry);

  // The next answer of the entry point reports this count. Only as many
  // records as the caller's capacity are ever written.
  void overrideCount(const std::string& entry, int32_t count);
  std::optional<int32_t> takeCountOverride(std::string_view entry);

  // These players leave right after the next speakers answer.
  std::vector<int32_t> lateLeaves;
  // tsrGetLastError fills the whole buffer and writes no terminator.
  bool unterminatedError = false;

 private:
  struct pendingFailure {
    int32_t times = 0;
    failure what;
  };
  // Looked up by the caller's name without a copy of it: every call of
  // every entry point asks.
  std::map<std::string, pendingFailure, std::less<>> failures_;
  std::map<std::string, int32_t, std::less<>> counts_;
};

}  // namespace Murmurel::sim
