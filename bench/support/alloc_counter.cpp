#include "bench/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/library.h"
#include "sim/lcdmanager/control.h"
#include "teamspeak/clients/ts2/remote.h"

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> standInAllocations{0};
// Where the two stand-ins lie in memory, empty until watched; set once,
// before the timed loops, and read by every allocation (asking the loader
// at each one made a set-up of millions of allocations take seconds).
Murmurel::platform::moduleSpan teamSpeakSpan;
Murmurel::platform::moduleSpan lcdManagerSpan;
std::atomic<bool> watching{false};

void* allocate(std::size_t size, const void* caller) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // The caller is the code that asked: inlined container and string code
  // sits in the library that uses it.
  if (watching.load(std::memory_order_acquire) &&
      (teamSpeakSpan.holds(caller) || lcdManagerSpan.holds(caller))) {
    standInAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace Murmurel::bench {

uint64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }

uint64_t standInAllocationCount() { return standInAllocations.load(std::memory_order_relaxed); }

bool watchStandIns() {
  // Kept loaded for the program's life, so the addresses stay theirs.
  static platform::Library teamSpeak = platform::Library::LoadByName(remoteLibraryName());
  static platform::Library lcdManager =
      platform::Library::LoadByPath(sim::lcdManagerControl::standInPath());
  const void* inTeamSpeak = teamSpeak.Resolve("tsrGetSpeakers");
  const void* inLcdManager = lcdManager.Resolve("GetInterface");
  if (inTeamSpeak == nullptr || inLcdManager == nullptr) return false;
  if (watching.load()) return true;
  lcdManagerSpan = platform::ModuleSpanOf(inLcdManager);
  teamSpeakSpan = platform::ModuleSpanOf(inTeamSpeak);
  if (teamSpeakSpan.begin == nullptr || lcdManagerSpan.begin == nullptr) return false;
  watching.store(true, std::memory_order_release);
  return true;
}

}  // namespace Murmurel::bench

// Replacing the plain and array forms is enough: the nothrow and sized
// forms of the standard library forward to them.
void* operator new(std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
