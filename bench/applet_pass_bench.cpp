// Whole passes of the applet's loop, in this process, over both stand-ins:
// one connected pass (the poll of the poll benchmark's busy server: 32
// players in the user's channel, 4 speaking, 200 on the server, server
// tracking on; the four texts; Refresh rendering the page into the LCD
// manager stand-in) and one pass while TeamSpeak is not running. The clock
// seam makes the pass's sleep instant, so only the pass is timed. Reports
// time and heap allocations per pass (all, the applet's own and the
// stand-ins'), and the resident memory after 10,000 connected passes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/entry_point.h"
#include "app/main_loop.h"
#include "app/page_layout.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/resident_memory.h"
#include "bench/support/scratch_registry.h"
#include "lcdui/CEzLcd.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "sim/lcdmanager/control.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"
#include "tests/support/applet_parts.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::bench {

namespace {

// The scratch registry with the LCD manager stand-in registered, its
// terminal view and recording off.
class lcdRegistry : scratchRegistry {
 public:
  lcdRegistry() {
    platform::SetEnvironmentValue("MURMUREL_LCD_VIEW", std::nullopt);
    platform::SetEnvironmentValue("MURMUREL_LCD_RECORD", std::nullopt);
    registered_ = Murmurel::sim::lcdManagerControl::registerStandIn();
  }
  bool registered() const { return registered_; }

 private:
  bool registered_ = false;
};

// Both stand-ins fresh, the busy server set up, the clock instant. Check
// ready() first; it skips the benchmark when a stand-in is missing.
struct standIns {
  lcdRegistry registry;
  Murmurel::test::ManualClock clock;
  Murmurel::sim::control sim;
  Murmurel::sim::lcdManagerControl manager;

  bool ready(benchmark::State& state) {
    if (!registry.registered() || !sim.loaded() || !manager.isLoaded()) {
      state.SkipWithError("the stand-ins are not beside the program");
      return false;
    }
    manager.reset();
    setUpBusyServer(sim);
    return true;
  }
};

// What the entry point makes, with the LCD open and the page filled.
struct applet : Murmurel::test::AppletParts {
  bool warmUp() {
    for (int i = 0; i < 5; ++i) loop->runPass();
    return lcd->IsDeviceOpen();
  }
};

void runPasses(benchmark::State& state, bool connected) {
  standIns world;
  if (!world.ready(state)) return;
  if (!connected) world.sim.setState(Murmurel::sim::control::notRunning);
  applet parts;
  parts.link->settings.trackServerUsers = true;
  if (!parts.warmUp()) {
    state.SkipWithError("the LCD did not open");
    return;
  }
  if (!watchStandIns()) {
    state.SkipWithError("the stand-ins' allocations cannot be told apart");
    return;
  }
  uint64_t allocations = 0;
  uint64_t standInAllocations = 0;
  for (auto _ : state) {
    const uint64_t before = allocationCount();
    const uint64_t standInsBefore = standInAllocationCount();
    parts.loop->runPass();
    allocations += allocationCount() - before;
    standInAllocations += standInAllocationCount() - standInsBefore;
  }
  if (parts.info.connected != connected) state.SkipWithError("the pass did not see the server");
  // All of them, the applet's own and the stand-ins'.
  auto perPass = [](uint64_t count) {
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
  };
  state.counters["allocs/pass"] = perPass(allocations);
  state.counters["applet_allocs/pass"] = perPass(allocations - standInAllocations);
  state.counters["standin_allocs/pass"] = perPass(standInAllocations);
  parts.loop.reset();
  world.sim.reset();
}

void BM_ConnectedPass(benchmark::State& state) { runPasses(state, true); }
BENCHMARK(BM_ConnectedPass);

void BM_NotConnectedPass(benchmark::State& state) { runPasses(state, false); }
BENCHMARK(BM_NotConnectedPass);

// 10,000 connected passes once: the resident memory after them, and how
// much it grew over the last 9,000 (a leak would show there).
void BM_ResidentAfter10000Passes(benchmark::State& state) {
  standIns world;
  if (!world.ready(state)) return;
  double afterThousand = 0;
  double afterAll = 0;
  for (auto _ : state) {
    applet parts;
    parts.link->settings.trackServerUsers = true;
    for (int pass = 1; pass <= 10000; ++pass) {
      parts.loop->runPass();
      if (pass == 1000) afterThousand = residentKiB();
    }
    afterAll = residentKiB();
  }
  state.counters["rss_KiB"] = afterAll;
  state.counters["rss_growth_KiB_1k_to_10k"] = afterAll - afterThousand;
  world.sim.reset();
}
BENCHMARK(BM_ResidentAfter10000Passes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace Murmurel::bench
