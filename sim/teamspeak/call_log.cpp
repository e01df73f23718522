#include "sim/teamspeak/call_log.h"

namespace Murmurel::sim {

void callLog::record(const char* entry) {
  entries_.push(entry);
  // A name seen before is counted in place; only a first call adds one.
  auto found = counts_.find(std::string_view(entry));
  if (found != counts_.end()) {
    ++found->second;
  } else {
    counts_.emplace(entry, 1);
  }
}

int32_t callLog::count(std::string_view entry) const {
  auto found = counts_.find(entry);
  return found == counts_.end() ? 0 : found->second;
}

std::string callLog::lines() const {
  std::string text;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    text += entries_[i];
    text += '\n';
  }
  return text;
}

void callLog::clear() {
  entries_.clear();
  counts_.clear();
}

}  // namespace Murmurel::sim
