#include "tests/support/allocation_count.h"

#include "platform/failure_injection.h"
#include "platform/library.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MURMUREL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURMUREL_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef MURMUREL_COUNT_ALLOCATIONS
#define MURMUREL_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> live{0};
}  // namespace

namespace Murmurel::test {

bool allocationCountAvailable() { return MURMUREL_COUNT_ALLOCATIONS != 0; }
long liveAllocations() { return live.load(); }

}  // namespace Murmurel::test

#if MURMUREL_COUNT_ALLOCATIONS
// The array, sized and nothrow forms of the library end up in these two.
// A test may make one of them fail (platform/failure_injection.h), as
// the system's allocator does when memory runs out: only a request from
// the program's own code ("program"), not from a stand-in library loaded
// beside it, whose failures are not the applet's to handle.
void* operator new(std::size_t size) {
  using Murmurel::platform::InjectedCall;
  if (Murmurel::platform::g_injectedCalls.load(std::memory_order_relaxed) != 0) {
    const void* caller = Murmurel::platform::ModuleBaseOf(__builtin_return_address(0));
    const bool ours = caller == Murmurel::platform::ModuleBaseOf(
                                    reinterpret_cast<const void*>(&Murmurel::test::liveAllocations));
    if (Murmurel::platform::InjectedFailure(InjectedCall::Allocation, ours ? "program" : "library"))
      throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
#endif
