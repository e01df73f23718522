// One poll over Remote Apps on the same busy server as BM_PollBusyServer
// (32 players in the user's channel, the user among them, 4 speaking, 200
// on the server, trackServerUsers on), the simulator in this process and
// the client's thread connected and approved. A steady pass takes the
// newest view only when there is one, so it allocates nothing; compare its
// time with BM_PollBusyServer/showUserPerms:0 of the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "app/ts_link_start.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/scratch_registry.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/clients/ts5/ts5_client.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"

namespace Murmurel::bench {

namespace {

class memoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  void store(const std::string& value) override { key = value; }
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

  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = allocationCount();
    Murmurel::poll(link, info);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(info.statusLine.data());
  }
  if (!info.connected || info.speakerCount != kSpeakers) {
    state.SkipWithError("the poll did not see the busy server");
    return;
  }
  state.counters["allocs/poll"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PollBusyServerRemoteApps);

}  // namespace

}  // namespace Murmurel::bench
