// The busy server both the poll and the pass benchmarks run against: 32
// players in the user's channel (the user among them), 4 of them speaking,
// 200 on the server, privileges of every kind.
#pragma once

#include <cstdint>

#include "sim/teamspeak/control.h"

namespace Murmurel::bench {

constexpr int32_t kChannelPlayers = 32;
constexpr int32_t kServerPlayers = 200;
constexpr int32_t kSpeakers = 4;

// Resets the stand-in and fills it; false when the stand-in is not loaded.
bool setUpBusyServer(const Murmurel::sim::control& sim);

}  // namespace Murmurel::bench
