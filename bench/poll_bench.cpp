// One poll against the TeamSpeak stand-in on a busy server: 32 players in
// the user's channel (the user among them), 4 of them speaking, 200 on the
// server, with trackServerUsers on. Reports time and heap allocations per
// poll; the second benchmark makes only the poll's nine library calls, to
// show how much of both the stand-in itself takes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/ts_link_start.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/busy_server.h"
#include "bench/support/scratch_registry.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/remote_records.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"

namespace Murmurel::bench {

namespace {

void BM_PollBusyServer(benchmark::State& state) {
  scratchRegistry registry;
  Murmurel::sim::control sim;
  if (!setUpBusyServer(sim)) {
    state.SkipWithError("the TeamSpeak stand-in is not beside the program");
    return;
  }
  std::unique_ptr<Murmurel::tsLink> made = Murmurel::startTsLink(Murmurel::voiceClientChoice::ts2);
  Murmurel::tsLink& link = *made;
  if (!link.bound) {
    state.SkipWithError("the stand-in did not bind");
    return;
  }
  link.settings.trackServerUsers = true;
  link.settings.showUserPerms = state.range(0) != 0;

  Murmurel::agingUserList speakers, channelEvents, serverEvents;
  Murmurel::tsDisplayInfo info;
  info.speakers = &speakers;
  info.channelEvents = &channelEvents;
  info.serverEvents = &serverEvents;
  // The first poll has no previous rosters; measure the steady state.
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
  sim.reset();
}
BENCHMARK(BM_PollBusyServer)->ArgName("showUserPerms")->Arg(0)->Arg(1);

// The poll's library calls alone; the buffers are made once, so what is
// counted is the stand-in's own allocations.
void BM_StandInCallsOfOnePoll(benchmark::State& state) {
  Murmurel::sim::control sim;
  if (!setUpBusyServer(sim) || Murmurel::bindRemote() != 0) {
    state.SkipWithError("the TeamSpeak stand-in is not beside the program");
    return;
  }
  std::vector<uint8_t> players(12800);
  std::vector<uint8_t> all(128000);
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = allocationCount();
    std::array<int32_t, Murmurel::kRemoteCapacity> ids{};
    int32_t count = Murmurel::kRemoteCapacity;
    Murmurel::tsrGetSpeakers(ids.data(), &count);
    Murmurel::userInfoBuffer user{};
    Murmurel::tsrGetUserInfo(user);
    Murmurel::serverInfoBuffer server{};
    Murmurel::tsrGetServerInfo(server);
    for (int32_t i = 0; i < count; ++i) {
      Murmurel::playerRecordBuffer player{};
      Murmurel::tsrGetPlayerInfoByID(ids[static_cast<std::size_t>(i)], player);
    }
    Murmurel::channelRecordBuffer channel{};
    int32_t inChannel = Murmurel::kRemoteCapacity;
    Murmurel::tsrGetChannelInfoByID(1, channel, players.data(), &inChannel);
    int32_t onServer = Murmurel::kRemoteCapacity;
    Murmurel::tsrGetPlayers(all.data(), &onServer);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["allocs/poll"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  Murmurel::unbindRemote();
  sim.reset();
}
BENCHMARK(BM_StandInCallsOfOnePoll);

}  // namespace

}  // namespace Murmurel::bench
