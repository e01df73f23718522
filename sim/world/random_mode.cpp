/*
 * Changes a simulated world step by step from a seeded generator. prepare adds the odd channels
 * once; each step then makes separate rolls that may alter the connection, the players and the
 * speakers, or plant faults for later calls to run into. Because the draws advance one shared
 * state, adding, removing or reordering a draw changes what a given seed produces from there on.
 */
#include "sim/world/random_mode.h"

#include <limits>
#include <vector>

namespace Murmurel::sim {
namespace {

constexpr std::size_t kMostPlayers = 300;  // more than one answer holds

// The names must be spelled as the entry points name themselves; a failure under any other name
// would wait without being taken.
const char* const kFailingEntries[] = {
    "tsrGetSpeakers",        "tsrGetUserInfo", "tsrGetServerInfo", "tsrGetPlayerInfoByID",
    "tsrGetChannelInfoByID", "tsrGetPlayers",  "tsrSetPlayerFlags"};
const char* const kCountedEntries[] = {"tsrGetSpeakers", "tsrGetChannelInfoByID", "tsrGetPlayers"};
const char* const kErrorTexts[] = {"ERROR -1 not connected to a server",
                                   "ERROR -1000 client not running",
                                   "ERROR -1000 ERROR -1 both",
                                   "ERROR -1",
                                   "",
                                   "ERROR -5 injected fault",
                                   "\xff\x80\x9d odd bytes"};
const int32_t kOddCounts[] = {-1,
                              0,
                              1,
                              255,
                              256,
                              257,
                              100000,
                              std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()};

// For a string literal's array N includes the terminator, which randomName has to subtract.
template <typename T, std::size_t N>
constexpr int32_t sizeOf(const T (&)[N]) {
  return static_cast<int32_t>(N);
}

}  // namespace

// Every seed will do, 0 included, because next() adds a nonzero constant before it mixes.
randomDriver::randomDriver(uint32_t seed) : state_(seed) {}

// splitmix64: the same numbers on every platform and library.
uint32_t randomDriver::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Only the upper 32 bits of the mixed value are returned.
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// Gives 0 to bound - 1: with bound 10, a draw of 27 becomes 7. A bound of 0 or less gives 0
// without using up a draw.
int32_t randomDriver::below(int32_t bound) {
  return bound <= 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(bound));
}

// Mostly short plain names, sometimes ones that fill the 30-byte field (and
// so lose their terminator) or carry bytes of the code page's upper half.
std::string randomDriver::randomName() {
  static const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
  // Long names have 30 to 41 characters, short ones 1 to 12, so a name is never empty.
  int32_t length = chance(150) ? 30 + below(12) : 1 + below(12);
  bool odd = chance(200);
  std::string name;
  for (int32_t i = 0; i < length; ++i) {
    if (odd && chance(400)) {
      // Covers 0x80 to 0xFF.
      name += static_cast<char>(0x80 + below(0x80));
    } else {
      name += kPlain[below(sizeOf(kPlain) - 1)];
    }
  }
  return name;
}

// Without channels the answer is 1, an id that then belongs to no channel.
int32_t randomDriver::randomChannel(const simWorld& world) {
  if (world.channels.empty()) return 1;
  return world
      .channels[static_cast<std::size_t>(below(static_cast<int32_t>(world.channels.size())))]
      .id;
}

// A player other than the user, or 0 when there is none.
int32_t randomDriver::randomOther(const simWorld& world) {
  if (world.players.size() < 2) return 0;
  // Four tries bound the search, so 0 can also come back when others exist: with the user and one
  // other player, about 1 time in 16. Callers must cope with 0.
  for (int tries = 0; tries < 4; ++tries) {
    const simPlayer& player =
        world.players[static_cast<std::size_t>(below(static_cast<int32_t>(world.players.size())))];
    if (player.id != world.userId) return player.id;
  }
  return 0;
}

void randomDriver::joinOne(simWorld& world) {
  if (world.players.size() >= kMostPlayers) return;
  simPlayer player;
  // A narrow id range makes duplicate ids and returning players common.
  player.id = 2 + below(400);
  player.name = randomName();
  player.channelId = randomChannel(world);
  // The raw draw can set any bit, the sign included; otherwise the value stays within 0 to 63.
  player.channelPrivileges = chance(300) ? static_cast<int32_t>(next()) : below(64);
  player.serverPrivileges = chance(300) ? static_cast<int32_t>(next()) : below(32);
  player.flags = below(0x80);
  player.speaking = chance(100);
  world.join(player);
}

void randomDriver::prepare(simWorld& world) { world.addOddChannels(); }

void randomDriver::step(simWorld& world, faultPlan& faults) {
  if (chance(20)) {
    // Two of the ten picks take the connection away; the other eight set it to connected.
    int32_t pick = below(10);
    world.state = pick == 0   ? clientState::notRunning
                  : pick == 1 ? clientState::notConnected
                              : clientState::connected;
  }
  // Gives an outage a chance to end in every step, even the one that began it.
  if (world.state != clientState::connected && chance(150)) world.state = clientState::connected;

  if (chance(150)) joinOne(world);
  if (chance(5)) {
    // joinOne refuses at kMostPlayers, so a burst starting at 280 players adds only 20.
    for (int i = 0; i < 60; ++i) joinOne(world);
  }
  if (chance(120)) world.remove(randomOther(world));
  if (chance(60)) {
    if (simPlayer* player = world.findPlayer(chance(300) ? world.userId : randomOther(world))) {
      player->channelId = randomChannel(world);
    }
  }
  if (chance(250)) {
    int32_t id = chance(200) ? world.userId : randomOther(world);
    const simPlayer* player = world.findPlayer(id);
    // Toggles a known player. An id without a player counts as silent and is switched on.
    world.setSpeaking(id, player == nullptr || !player->speaking);
  }
  // Ids 1000 to 1019 lie outside the 2 to 401 that joinOne hands out, so these speakers have no
  // player record from there.
  if (chance(30)) world.setSpeaking(1000 + below(20), chance(500));
  if (chance(60)) {
    if (simPlayer* user = world.findPlayer(world.userId)) user->flags = below(0x80);
  }
  if (chance(30)) {
    if (simPlayer* player = world.findPlayer(randomOther(world))) {
      player->channelPrivileges = below(64);
      player->serverPrivileges = chance(200) ? -below(5) : below(32);
    }
  }
  if (chance(30)) {
    if (simPlayer* player = world.findPlayer(randomOther(world))) player->name = randomName();
  }
  if (chance(50)) {
    std::vector<int32_t> speakers = world.speakerIds();
    if (!speakers.empty()) {
      int32_t id = speakers[static_cast<std::size_t>(below(static_cast<int32_t>(speakers.size())))];
      // The user is left out, so this fault never removes the user's own player.
      if (id != world.userId) faults.lateLeaves.push_back(id);
    }
  }
  if (chance(60)) {
    // Fails one or two calls with a result from -1 down to -2000, never 0, which failNext would
    // store unchanged.
    faults.failNext(kFailingEntries[below(sizeOf(kFailingEntries))], 1 + below(2), -1 - below(2000),
                    kErrorTexts[below(sizeOf(kErrorTexts))]);
  }
  if (chance(60)) {
    faults.overrideCount(kCountedEntries[below(sizeOf(kCountedEntries))],
                         kOddCounts[below(sizeOf(kOddCounts))]);
  }
  // A toggle, so the fault lasts over the following steps until another roll flips it back.
  if (chance(20)) faults.unterminatedError = !faults.unterminatedError;
}

}  // namespace Murmurel::sim
