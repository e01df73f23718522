// Remote Apps on the same busy server as BM_PollBusyServer (32 players in
// the user's channel, the user among them, 4 speaking, 200 on the server,
// trackServerUsers on), the simulator in this process and the client's
// thread connected and approved: one poll (compare with
// BM_PollBusyServer/showUserPerms:0 of the same run), the whole connected
// pass (compare with BM_ConnectedPass less BM_StandInCallsOfOnePoll), and
// the pass after a talk change, whose allocations are the pass's alone
// (the client thread has settled before it is timed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/ts_link_start.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/scratch_registry.h"
#include "platform/environment.h"
#include "sim/lcdmanager/control.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/clients/ts5/ts5_client.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"
#include "tests/support/applet_parts.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::bench {

namespace {

class memoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  bool store(const std::string& value) override {
    key = value;
    return true;
  }
  std::string key;
};

void fillBusyWorld(sim::simWorld& world) {
  world.setChannel(2, "Elsewhere", 0);
  for (int32_t id = world.userId + 1; id <= kServerPlayers; ++id) {
    sim::simPlayer player;
    player.id = id;
    player.name = "Player" + std::to_string(id);
    player.channelId = id < world.userId + kChannelPlayers ? 1 : 2;
    world.join(player);
  }
  for (int32_t id = world.userId + 1; id <= world.userId + kSpeakers; ++id)
    world.setSpeaking(id, true);
}

void BM_PollBusyServerRemoteApps(benchmark::State& state) {
  scratchRegistry registry;
  sim::simWorldRunner world;
  fillBusyWorld(world.world);
  sim::remoteAppsServer server(world, {});
  std::string error;
  if (!server.listen(0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  memoryKeys keys;
  remoteAppsOptions options;
  options.port = server.port();
  std::unique_ptr<Murmurel::tsLink> made =
      Murmurel::startTsLink(std::make_unique<ts5Client>(options, &keys));
  Murmurel::tsLink& link = *made;
  link.settings.trackServerUsers = true;
  if (!server.pumpUntil([&] { return server.connectionCount() == 1 && server.face(0)->approved(); },
                        5000, 0) ||
      !server.settle(5000, 0)) {
    state.SkipWithError("the client did not connect to the simulator");
    return;
  }
  Murmurel::agingUserList speakers, channelEvents, serverEvents;
  Murmurel::tsDisplayInfo info;
  info.speakers = &speakers;
  info.channelEvents = &channelEvents;
  info.serverEvents = &serverEvents;
  // The first poll takes the view and has no previous rosters.
  Murmurel::poll(link, info);
  Murmurel::poll(link, info);

  // With `talk`, a player of the user's channel starts or stops speaking
  // before each poll (untimed, the simulator and the client thread settled
  // after it), so every poll takes a new view.
  const bool talk = state.range(0) != 0;
  const int32_t talker = world.world.userId + kSpeakers + 1;
  bool talking = false;
  uint64_t allocations = 0;
  for (auto _ : state) {
    if (talk) {
      state.PauseTiming();
      talking = !talking;
      world.world.setSpeaking(talker, talking);
      server.sendWorldChanges();
      if (!server.settle(5000, 0)) state.SkipWithError("the client did not settle");
      state.ResumeTiming();
    }
    const uint64_t before = allocationCount();
    Murmurel::poll(link, info);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(info.statusLine.data());
  }
  if (!info.connected || info.speakerCount < kSpeakers) {
    state.SkipWithError("the poll did not see the busy server");
    return;
  }
  state.counters["allocs/poll"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PollBusyServerRemoteApps)->ArgName("talkChange")->Arg(0)->Arg(1);

// The whole pass of the applet over Remote Apps; with `talk`, a speaker of
// the user's channel starts or stops before each pass (untimed, with the
// simulator's and the client's work), so the pass meets a new view.
void connectedPass(benchmark::State& state, bool talk) {
  scratchRegistry registry;
  platform::SetEnvironmentValue("MURMUREL_LCD_VIEW", std::nullopt);
  platform::SetEnvironmentValue("MURMUREL_LCD_RECORD", std::nullopt);
  if (!Murmurel::sim::lcdManagerControl::registerStandIn()) {
    state.SkipWithError("the LCD manager stand-in is not beside the program");
    return;
  }
  Murmurel::test::ManualClock clock;
  sim::simWorldRunner world;
  fillBusyWorld(world.world);
  sim::remoteAppsServer server(world, {});
  std::string error;
  if (!server.listen(0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  memoryKeys keys;
  remoteAppsOptions options;
  options.port = server.port();
  // The session's own time is real: the passes move the test clock by
  // their sleeps, and a ping the simulator (not pumped while timed) never
  // answers would end the session.
  options.clock = [] {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  {
    Murmurel::test::AppletParts parts(
        Murmurel::startTsLink(std::make_unique<ts5Client>(options, &keys)));
    parts.link->settings.trackServerUsers = true;
    if (!server.pumpUntil(
            [&] { return server.connectionCount() == 1 && server.face(0)->approved(); }, 5000, 0) ||
        !server.settle(5000, 0)) {
      state.SkipWithError("the client did not connect to the simulator");
      return;
    }
    for (int i = 0; i < 5; ++i) parts.loop->runPass();
    if (!parts.info.connected) {
      state.SkipWithError("the pass did not see the server");
      return;
    }
    watchStandIns();
    const int32_t talker = world.world.userId + kSpeakers + 1;
    bool talking = false;
    uint64_t allocations = 0;
    uint64_t standInAllocations = 0;
    for (auto _ : state) {
      if (talk) {
        state.PauseTiming();
        talking = !talking;
        world.world.setSpeaking(talker, talking);
        server.sendWorldChanges();
        if (!server.settle(5000, 0)) state.SkipWithError("the client did not settle");
        state.ResumeTiming();
      }
      const uint64_t before = allocationCount();
      const uint64_t standInsBefore = standInAllocationCount();
      parts.loop->runPass();
      allocations += allocationCount() - before;
      standInAllocations += standInAllocationCount() - standInsBefore;
    }
    if (!parts.info.connected) state.SkipWithError("the pass lost the server");
    auto perPass = [](uint64_t count) {
      return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    };
    state.counters["allocs/pass"] = perPass(allocations);
    state.counters["applet_allocs/pass"] = perPass(allocations - standInAllocations);
    state.counters["standin_allocs/pass"] = perPass(standInAllocations);
  }
}
void BM_ConnectedPassRemoteApps(benchmark::State& state) { connectedPass(state, false); }
BENCHMARK(BM_ConnectedPassRemoteApps);
void BM_TalkChangePassRemoteApps(benchmark::State& state) { connectedPass(state, true); }
BENCHMARK(BM_TalkChangePassRemoteApps);

}  // namespace

}  // namespace Murmurel::bench
