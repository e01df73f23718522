#include "sim/teamspeak/call_log.h"

namespace Murmurel::sim {

void callLog::record(const char* entry) {
  entries_.emplace_back(entry);
  if (entries_.size() > kKept) entries_.pop_front();
  ++counts_[entry];
}

int32_t callLog::count(const std::string& entry) const {
  auto found = counts_.find(entry);
  return found == counts_.end() ? 0 : found->second;
}

std::string callLog::lines() const {
  std::string text;
  for (const std::string& entry : entries_) {
    text += entry;
    text += '\n';
  }
  return text;
}

void callLog::clear() {
  entries_.clear();
  counts_.clear();
}

}  // namespace Murmurel::sim
