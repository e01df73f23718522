// The network clients' threads against their simulators in this process:
// how long a press takes from the soft button's call to the simulator
// having the bytes (real time, the simulator's read included), and how
// often an idle connected thread wakes, by the kernel's own count of its
// sleeps (voluntary context switches in /proc), over a quiet stretch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "sim/clientquery/clientquery_server.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/remote_apps_client.h"
#include "teamspeak/clients/ts5/remote_apps_messages.h"
#include "tests/support/clientquery_settle.h"
#include "tests/support/thread_sleeps_posix.h"

namespace Murmurel::bench {

namespace {

using test::sleepsOf;
using test::threadIds;
using steady = std::chrono::steady_clock;

// Both the time a quiet stretch must last and the divisor for its rate: 12 sleeps over the 3
// seconds are reported as 4 wakes/s.
constexpr auto kIdleStretch = std::chrono::seconds(3);

// The threads started between two looks (the client's own).
std::set<std::string> newThreads(const std::set<std::string>& before) {
  // A set difference by thread id, so any thread that started since `before` was taken counts,
  // whoever started it.
  std::set<std::string> made;
  for (const std::string& id : threadIds()) {
    if (before.count(id) == 0) made.insert(id);
  }
  return made;
}

// Sums the threads' sleep counts before and after serveFor() and divides the difference by
// kIdleStretch, not by measured time, so serveFor must last about that long. The counter is
// assigned, not added to: a second iteration would replace the first one's figure.
void reportIdleWakes(benchmark::State& state, const std::set<std::string>& threads,
                     const std::function<void()>& serveFor) {
  long before = 0;
  for (const std::string& id : threads) before += sleepsOf(id);
  serveFor();
  long after = 0;
  for (const std::string& id : threads) after += sleepsOf(id);
  state.counters["wakes/s"] = static_cast<double>(after - before) /
                              std::chrono::duration<double>(kIdleStretch).count();
}

// Keeps the key in memory for the life of its rig, so a run leaves no stored key behind and each
// new rig starts without one.
class memoryKeys : public remoteAppsKeyStore {
 public:
  std::string load() override { return key; }
  bool store(const std::string& value) override {
    key = value;
    return true;
  }
  std::string key;
};

// Members are destroyed in reverse order, so the client goes before the server it is connected to.
struct clientQueryRig {
  sim::clientQueryServer server;
  std::unique_ptr<ts3Client> client;
  std::set<std::string> threads;

  bool start(std::string& error) {
    if (!server.start(0, &error)) return false;
    ts3Client::options options;
    options.port = server.port();
    options.key = [] { return std::string("SIMK-EY00-0000-0000"); };
    // Taken after the server has started and before the client exists, so that threads the server
    // already runs stay out of the count.
    const std::set<std::string> before = threadIds();
    client = std::make_unique<ts3Client>(std::move(options));
    threads = newThreads(before);
    server.advancePoll();
    // Settles up to 50 times, ending early once the client answers. The check after it settles
    // once more, where a null result means success, so the benchmarks begin with nothing under
    // way.
    for (int i = 0; i < 50 && !client->answers(); ++i) test::settleClientQuery(server, *client);
    if (test::settleClientQuery(server, *client) != nullptr || !client->answers()) {
      error = "the client did not reach the simulator";
      return false;
    }
    return true;
  }
};

// Times from toggleMic() until the simulator's list of updates has grown; settling after each
// press is left out of the time.
void BM_PressToBytesClientQuery(benchmark::State& state) {
  clientQueryRig rig;
  std::string error;
  if (!rig.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // Counted before the press, so the wait below cannot miss an update that arrives at once: with
    // 7 seen, it ends when the size is no longer 7.
    const std::size_t seen = rig.server.clientUpdates().size();
    rig.client->toggleMic();
    // Each look copies the simulator's list of updates under its lock:
    // a yield between looks leaves the lock to its thread.
    while (rig.server.clientUpdates().size() == seen) std::this_thread::yield();
    // The rest of the exchange is finished off the clock, so that the next press starts from a
    // settled connection.
    state.PauseTiming();
    if (test::settleClientQuery(rig.server, *rig.client) != nullptr) {
      state.SkipWithError("the client did not settle");
    }
    state.ResumeTiming();
  }
  rig.server.stop();
}
// A fixed count: the list each look copies grows by one a press.
BENCHMARK(BM_PressToBytesClientQuery)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleWakesClientQuery(benchmark::State& state) {
  clientQueryRig rig;
  std::string error;
  if (!rig.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // This thread can simply sleep, since the simulator serves the client from a thread of its
    // own.
    reportIdleWakes(state, rig.threads, [] { std::this_thread::sleep_for(kIdleStretch); });
  }
  rig.server.stop();
}
// One iteration is already a whole idle stretch; the result is the wakes/s counter, while the
// reported time is little more than the stretch itself.
BENCHMARK(BM_IdleWakesClientQuery)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The client is declared after the world, the server and the keys, so it is destroyed before all
// of them.
struct remoteAppsRig {
  sim::simWorldRunner world;
  std::unique_ptr<sim::remoteAppsServer> server;
  memoryKeys keys;
  std::unique_ptr<remoteAppsClient> client;
  std::set<std::string> threads;

  bool start(std::string& error) {
    server = std::make_unique<sim::remoteAppsServer>(world, sim::remoteAppsConfig{});
    if (!server->listen(0, error)) return false;
    remoteAppsOptions options;
    options.port = server->port();
    options.version = "bench";
    const std::set<std::string> before = threadIds();
    client = std::make_unique<remoteAppsClient>(options, keys);
    client->start();
    threads = newThreads(before);
    // The connection count is tested first, so face(0) is only asked for once there is a
    // connection. Approval is waited for as well, since being connected alone does not end the
    // wait.
    if (!server->pumpUntil(
            [&] { return server->connectionCount() == 1 && server->face(0)->approved(); }, 5000,
            0) ||
        !server->settle(5000, 0)) {
      error = "the client did not reach the simulator";
      return false;
    }
    return true;
  }
  // Index 0 goes with the single connection that start() waits for.
  std::size_t presses() const { return server->records().at(0).buttons.size(); }
};

// Unlike the ClientQuery case, this simulator is driven from the benchmark's own thread: the timed
// wait pumps it until the press is recorded, so the pumping is part of the measured time.
void BM_PressToBytesRemoteApps(benchmark::State& state) {
  remoteAppsRig rig;
  std::string error;
  if (!rig.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::size_t seen = rig.presses();
    rig.client->pressMic();
    while (rig.presses() == seen) rig.server->pump(0, 0);
    // Settling is untimed here too, so one press's leftovers do not count towards the next.
    state.PauseTiming();
    if (!rig.server->settle(5000, 0)) state.SkipWithError("the client did not settle");
    state.ResumeTiming();
  }
  rig.client->stop();
}
BENCHMARK(BM_PressToBytesRemoteApps)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleWakesRemoteApps(benchmark::State& state) {
  remoteAppsRig rig;
  std::string error;
  if (!rig.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // The server gets its turn only when pumped, so the stretch is spent pumping instead of
    // sleeping. The deadline is checked between pumps, so the last one may end slightly past it.
    // Only the client's threads are counted, not this one.
    reportIdleWakes(state, rig.threads, [&] {
      const auto until = steady::now() + kIdleStretch;
      while (steady::now() < until) rig.server->pump(50, 0);
    });
  }
  rig.client->stop();
}
BENCHMARK(BM_IdleWakesRemoteApps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace Murmurel::bench
