#include "tests/support/allocation_count.h"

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
void* operator new(std::size_t size) {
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
