/*
 * Builds the load by id arithmetic, without randomness, after a reset of the simulation.
 */
#include "bench/support/busy_server.h"

#include <string>

namespace Murmurel::bench {

bool setUpBusyServer(const Murmurel::sim::control& sim) {
  if (!sim.loaded()) return false;
  sim.reset();
  sim.setChannel(2, "Elsewhere", 0);
  const int32_t user = sim.userId();
  for (int32_t id = user + 1; id <= kServerPlayers; ++id) {
    // With user id 1, ids 2 to 32 join channel 1: 31 players plus the user.
    sim.addPlayer(id, "Player" + std::to_string(id), id < user + kChannelPlayers ? 1 : 2);
    sim.setPrivileges(id, id % 3, id % 5);
  }
  for (int32_t id = user + 1; id <= user + kSpeakers; ++id) sim.setSpeaking(id, true);
  return true;
}

}  // namespace Murmurel::bench
