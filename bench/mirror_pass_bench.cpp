// Connected passes of the applet's loop (the busy server of the poll
// benchmark, over both stand-ins, the sleep made instant by the clock
// seam) with the browser mirror off, on with nobody watching, and on with
// one browser's event stream open. Reports per pass: time, heap
// allocations of the whole process (the mirror's thread included), and
// how often the mirror's thread came out of its wait.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/scratch_registry.h"
#include "mirror/mirror_server.h"
#include "platform/environment.h"
#include "platform/socket.h"
#include "sim/lcdmanager/control.h"
#include "sim/teamspeak/control.h"
#include "tests/support/applet_parts.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::bench {

namespace {

enum class mirrorMode { off, unwatched, watched };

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

// Reads the stream's bytes as they come, so it never stalls the server.
void drain(platform::Socket& stream) {
  char bytes[8192];
  while (stream.Receive(bytes, sizeof bytes) > 0) {
  }
}

void runMirrorPasses(benchmark::State& state, mirrorMode mode) {
  lcdRegistry registry;
  Murmurel::test::ManualClock clock;
  Murmurel::sim::control sim;
  Murmurel::sim::lcdManagerControl manager;
  if (!registry.registered() || !sim.loaded() || !manager.isLoaded()) {
    state.SkipWithError("the stand-ins are not beside the program");
    return;
  }
  manager.reset();
  setUpBusyServer(sim);
  Murmurel::mirrorServer server(0);
  Murmurel::test::AppletParts parts;
  parts.link->settings.trackServerUsers = true;
  if (mode != mirrorMode::off) {
    std::string error;
    if (!server.start(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    parts.lcd->AttachFrameOutput(&server);
    parts.loop->setMirror(&server);
  }
  platform::Socket stream;
  if (mode == mirrorMode::watched) {
    stream = platform::Socket::Connect("127.0.0.1", server.port(), 2000);
    const std::string request = "GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(server.port()) + "\r\n\r\n";
    stream.Send(request.data(), request.size());
  }
  // Warm: the state's two buffers (the one staged, the one published)
  // keep their strings' storage, and take a few thousand passes of the
  // busy server's rotating names to reach the longest in every slot.
  for (int i = 0; i < 5000; ++i) {
    parts.loop->runPass();
    drain(stream);
  }
  if (!parts.lcd->IsDeviceOpen() || !parts.info.connected) {
    state.SkipWithError("the pass did not see the LCD or the server");
    return;
  }
  uint64_t allocations = 0;
  const uint64_t wakeUpsBefore = server.wakeUps();
  for (auto _ : state) {
    const uint64_t before = allocationCount();
    parts.loop->runPass();
    allocations += allocationCount() - before;
  }
  // A steady pass sends the stream nothing; had one sent, it would be here.
  drain(stream);
  auto perPass = [](uint64_t count) {
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
  };
  state.counters["allocs/pass"] = perPass(allocations);
  state.counters["mirror_wakeups/pass"] = perPass(server.wakeUps() - wakeUpsBefore);
  // The channel's members the last pass gathered for the feed (0: none).
  const Murmurel::voiceSnapshot& snapshot = parts.link->snapshot;
  state.counters["channel_members"] =
      static_cast<double>(snapshot.membersRead ? snapshot.members.size() : 0);
  parts.loop.reset();
  sim.reset();
}

void BM_PassMirrorOff(benchmark::State& state) { runMirrorPasses(state, mirrorMode::off); }
BENCHMARK(BM_PassMirrorOff);

void BM_PassMirrorOnNobodyWatching(benchmark::State& state) {
  runMirrorPasses(state, mirrorMode::unwatched);
}
BENCHMARK(BM_PassMirrorOnNobodyWatching);

void BM_PassMirrorOnOneStream(benchmark::State& state) {
  runMirrorPasses(state, mirrorMode::watched);
}
BENCHMARK(BM_PassMirrorOnOneStream);

}  // namespace

}  // namespace Murmurel::bench
