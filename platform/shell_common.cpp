/*
 * Holds what both desktop builds share: a failure switch, kept atomic, and the last target,
 * guarded by a mutex because a std::string cannot be written and copied from two threads at once.
 */
#include <atomic>
#include <mutex>
#include <string>

#include "platform/shell.h"
#include "platform/shell_state.h"

namespace Murmurel::platform {

namespace {
std::atomic<bool> g_fail{false};
std::mutex g_lastMutex;
std::string g_last;
}  // namespace

void SetShellFailureForTesting(bool fail) { g_fail.store(fail); }
bool ShellFailsForTesting() { return g_fail.load(); }

void RecordShellTarget(const std::string& target) {
  std::lock_guard<std::mutex> hold(g_lastMutex);
  g_last = target;
}

std::string LastShellTargetForTesting() {
  std::lock_guard<std::mutex> hold(g_lastMutex);
  return g_last;
}

std::string LocalPageAddress(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace Murmurel::platform
