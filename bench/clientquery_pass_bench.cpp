// The connected pass over ClientQuery on the busy server (32 players in
// the user's channel, 4 speaking, 200 on the server, server tracking on),
// served by the ClientQuery simulator in this process, beside the same
// pass over TeamSpeak 2's library (BM_ConnectedPass) in the same run. The
// world stands still while it is timed: a steady pass, the snapshot taken
// from the model under the client's lock. Reports time and heap
// allocations per pass (all threads).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/scratch_registry.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "sim/clientquery/clientquery_server.h"
#include "sim/lcdmanager/control.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/poll.h"
#include "tests/support/applet_parts.h"
#include "tests/support/clientquery_settle.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::bench {

namespace {

// The busy server of busy_server.cpp as a scenario (privileges have no
// ClientQuery form).
std::string busyScenario() {
  std::string text = "channel 2 Elsewhere\n";
  for (int32_t id = 2; id <= kServerPlayers; ++id) {
    text += "join " + std::to_string(id) + " Player" + std::to_string(id) + " channel " +
            (id < 1 + kChannelPlayers ? "1" : "2") + "\n";
  }
  for (int32_t id = 2; id <= 1 + kSpeakers; ++id) {
    text += "speak " + std::to_string(id) + " on\n";
  }
  return text;
}

// Times the steady pass over the world `scenario` makes.
void connectedPass(benchmark::State& state, const std::string& scenario) {
  scratchRegistry registry;
  platform::SetEnvironmentValue("MURMUREL_LCD_VIEW", std::nullopt);
  platform::SetEnvironmentValue("MURMUREL_LCD_RECORD", std::nullopt);
  if (!Murmurel::sim::lcdManagerControl::registerStandIn()) {
    state.SkipWithError("the LCD manager stand-in is not beside the program");
    return;
  }
  Murmurel::test::ManualClock clock;
  Murmurel::sim::clientQueryServer server;
  std::string error;
  if (!server.start(0, &error) || !server.loadScenario(scenario, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Murmurel::ts3Client::options options;
  options.port = server.port();
  options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
  auto client = std::make_unique<Murmurel::ts3Client>(std::move(options));
  Murmurel::ts3Client* ts3 = client.get();
  {
    Murmurel::test::AppletParts parts(Murmurel::startTsLink(std::move(client)));
    parts.link->settings.trackServerUsers = true;
    server.advancePoll();
    for (int i = 0; i < 10 && !(Murmurel::test::settleClientQuery(server, *ts3) == nullptr &&
                                parts.info.connected);
         ++i) {
      parts.loop->runPass();
    }
    for (int i = 0; i < 5; ++i) parts.loop->runPass();
    if (!parts.info.connected) {
      const std::string why =
          "the pass did not see the server: " + platform::Utf16ToUtf8(parts.info.connectionText) +
          " " + error;
      state.SkipWithError(why.c_str());
      return;
    }
    watchStandIns();
    uint64_t allocations = 0;
    int passesSinceSettle = 0;
    for (auto _ : state) {
      // Each pass moves the clock by its 50 ms sleep, thousands of times
      // faster than real time, and the session's keep-alive and answer
      // timeout run on that clock: every 100 passes (5 s of it, half the
      // answer timeout) the client's thread gets the time, untimed, to read
      // what came, as it would between real passes. Without it a busy or
      // single-core machine lost the server within a run.
      if (++passesSinceSettle == 100) {
        passesSinceSettle = 0;
        state.PauseTiming();
        const char* unsettled = Murmurel::test::settleClientQuery(server, *ts3);
        state.ResumeTiming();
        if (unsettled != nullptr) {
          state.SkipWithError(unsettled);
          break;
        }
      }
      const uint64_t before = allocationCount();
      parts.loop->runPass();
      allocations += allocationCount() - before;
    }
    if (!parts.info.connected) {
      const std::string why =
          "the pass lost the server: " + platform::Utf16ToUtf8(parts.info.connectionText);
      state.SkipWithError(why.c_str());
    }
    state.counters["allocs/pass"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  }
  server.stop();
}
void BM_ConnectedPassClientQuery(benchmark::State& state) { connectedPass(state, busyScenario()); }
BENCHMARK(BM_ConnectedPassClientQuery);

// The busy server with 100,000 more clients announced (one client list of
// megabytes; the model keeps its bound of them).
void BM_ConnectedPassClientQueryHundredThousand(benchmark::State& state) {
  connectedPass(state, busyScenario() + "crowd 1000 100000 channel 2\n");
}
BENCHMARK(BM_ConnectedPassClientQueryHundredThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace Murmurel::bench
