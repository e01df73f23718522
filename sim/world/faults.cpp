/*
 * Keeps planned faults by entry point name and hands them out call by call: a failure lasts for
 * its number of uses, a count override for one answer.
 */
#include "sim/world/faults.h"

namespace Murmurel::sim {

void faultPlan::failNext(const std::string& entry, int32_t times, int32_t result,
                         const std::string& text) {
  if (times <= 0) {
    auto found = failures_.find(entry);
    if (found != failures_.end()) failures_.erase(found);
    return;
  }
  // Replaces a plan still pending under this name; the uses do not add up.
  failures_[entry] = pendingFailure{times, failure{result, text}};
}

std::optional<failure> faultPlan::takeFailure(std::string_view entry) {
  if (failures_.empty()) return std::nullopt;
  auto found = failures_.find(entry);
  if (found == failures_.end()) return std::nullopt;
  failure due = found->second.what;
  // Erasing destroys the stored failure, hence the copy in due.
  if (--found->second.times <= 0) failures_.erase(found);
  return due;
}

void faultPlan::overrideCount(const std::string& entry, int32_t count) { counts_[entry] = count; }

std::optional<int32_t> faultPlan::takeCountOverride(std::string_view entry) {
  if (counts_.empty()) return std::nullopt;
  auto found = counts_.find(entry);
  if (found == counts_.end()) return std::nullopt;
  int32_t count = found->second;
  counts_.erase(found);
  return count;
}

}  // namespace Murmurel::sim
