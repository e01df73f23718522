// The kernel's own count of how often each thread of this process went to
// sleep (voluntary context switches in /proc/self/task/ID/status): what
// the idle tests and the wake-up benchmark read to tell a quiet thread.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace Murmurel::test {

// The ids of this process's threads now.
inline std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(entry.path().filename().string());
  }
  return ids;
}

// How many times the thread has gone to sleep; -1 once it is gone.
inline long sleepsOf(const std::string& id) {
  std::ifstream status("/proc/self/task/" + id + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

}  // namespace Murmurel::test
