/*
 * Keeps one record per kind of call behind a mutex, and one bit per kind in an atomic word that
 * lets unarmed calls skip the lock. Constructing the guard object fills the record and sets the
 * bit; the slow check then decides call by call, counting in that record, until the destructor
 * clears the bit.
 */
#include "platform/failure_injection.h"

#include <mutex>
#include <string>
#include <thread>

namespace Murmurel::platform {

std::atomic<uint32_t> g_injectedCalls{0};

namespace {

struct armedCall {
  std::string nameHolds;
  uint32_t skip = 0;
  uint32_t limit = 0;
  std::thread::id thread;  // Allocation only
  uint32_t failures = 0;
};

constexpr size_t kKinds = static_cast<size_t>(InjectedCall::Count);
static_assert(kKinds <= 32, "g_injectedCalls has one bit per kind");

// A leaked singleton: a call from another static's destructor must still
// find it.
struct injectionTable {
  std::mutex mutex;
  armedCall calls[kKinds];
};
injectionTable& table() {
  static injectionTable* instance = new injectionTable;
  return *instance;
}

uint32_t bitOf(InjectedCall call) { return 1u << static_cast<uint32_t>(call); }

}  // namespace

bool InjectedFailureSlow(InjectedCall call, const std::string& name) {
  // The inline caller only knows that some kind is armed; this tests for this one.
  if ((g_injectedCalls.load(std::memory_order_relaxed) & bitOf(call)) == 0) return false;
  injectionTable& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  armedCall& armed = t.calls[static_cast<size_t>(call)];
  // Filtering by name and thread comes before the counting, so calls that don't match use up
  // neither `skip` nor `limit`.
  if (name.find(armed.nameHolds) == std::string::npos) return false;
  if (call == InjectedCall::Allocation && std::this_thread::get_id() != armed.thread) return false;
  if (armed.skip > 0) {
    --armed.skip;
    return false;
  }
  // With skip 2 and limit 1, matching calls one and two pass, the third fails and the fourth
  // passes again.
  if (armed.limit != 0 && armed.failures >= armed.limit) return false;
  ++armed.failures;
  return true;
}

InjectedFailureForTesting::InjectedFailureForTesting(InjectedCall call, std::string nameHolds,
                                                     uint32_t skip, uint32_t limit)
    : call_(call) {
  injectionTable& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  t.calls[static_cast<size_t>(call)] =
      armedCall{std::move(nameHolds), skip, limit, std::this_thread::get_id(), 0};
  // Set last, once the record is complete.
  g_injectedCalls.fetch_or(bitOf(call));
}

InjectedFailureForTesting::~InjectedFailureForTesting() { g_injectedCalls.fetch_and(~bitOf(call_)); }

uint32_t InjectedFailureForTesting::Failures() const {
  injectionTable& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  return t.calls[static_cast<size_t>(call_)].failures;
}

}  // namespace Murmurel::platform
