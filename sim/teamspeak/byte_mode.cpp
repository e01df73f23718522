#include "sim/teamspeak/byte_mode.h"

#include <limits>

namespace Murmurel::sim {
namespace {

// Ids from a narrow range, so that the same players come and go.
constexpr int32_t kFirstPlayerId = 2;
constexpr int32_t kPlayerIds = 24;
constexpr std::size_t kMostPlayers = 300;  // more than one answer holds

struct knownFailure {
  int32_t result;
  const char* text;
};

const knownFailure kFailures[] = {{-1, "ERROR -1 not connected to a server"},
                                  {-1000, "ERROR -1000 client not running"},
                                  {-3, "ERROR -3 no such player"},
                                  {-4, "ERROR -4 no such channel"},
                                  {-5, "ERROR -5 injected fault"}};

}  // namespace

uint8_t byteDriver::take() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

int32_t byteDriver::takeInt32() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(take()) << (8 * i);
  return static_cast<int32_t>(value);
}

// 0 to 40 bytes of anything, zeros included: the records cut them at 30.
std::string byteDriver::takeName() {
  std::string name(take() % 41, '\0');
  for (char& c : name) c = static_cast<char>(take());
  return name;
}

std::string byteDriver::takeErrorText() {
  switch (take() % 4) {
    case 0:
      return "ERROR -1 " + takeName();
    case 1:
      return "ERROR -1000 " + takeName();
    case 2: {
      std::string text(take(), '\0');
      for (char& c : text) c = static_cast<char>(take());
      return text;
    }
    default:
      return takeName();
  }
}

int32_t byteDriver::takeCount() {
  switch (take() % 10) {
    case 0:
      return -1;
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 255;
    case 4:
      return 256;
    case 5:
      return 257;
    case 6:
      return std::numeric_limits<int32_t>::min();
    case 7:
      return std::numeric_limits<int32_t>::max();
    case 8:
      return take();
    default:
      return takeInt32();
  }
}

// The user, one of the narrow range, or a ghost that has no record.
int32_t byteDriver::takePlayerId(const simWorld& world) {
  uint8_t pick = take();
  if (pick < 32) return world.userId;
  if (pick >= 240) return 1000 + pick % 4;
  return kFirstPlayerId + pick % kPlayerIds;
}

void byteDriver::prepare(simWorld& world) { world.addOddChannels(); }

void byteDriver::change(simWorld& world, faultPlan& faults) {
  switch (take() % 12) {
    case 0: {
      if (world.players.size() >= kMostPlayers) break;
      simPlayer player;
      player.id = kFirstPlayerId + take() % kPlayerIds;
      player.name = takeName();
      player.channelId = takeChannelId();
      player.channelPrivileges = take() & 1 ? takeInt32() : take() % 64;
      player.serverPrivileges = take() & 1 ? takeInt32() : take() % 32;
      player.flags = take();
      player.speaking = take() & 1;
      world.join(player);
      break;
    }
    case 1:
      world.remove(takePlayerId(world));
      break;
    case 2:
      if (simPlayer* player = world.findPlayer(takePlayerId(world))) {
        player->channelId = takeChannelId();
      }
      break;
    case 3:
      if (simPlayer* player = world.findPlayer(takePlayerId(world))) player->name = takeName();
      break;
    case 4: {
      int32_t id = takePlayerId(world);
      world.setSpeaking(id, take() & 1);
      break;
    }
    case 5:
      if (simPlayer* player = world.findPlayer(takePlayerId(world))) player->flags = takeInt32();
      break;
    case 6:
      if (simPlayer* player = world.findPlayer(takePlayerId(world))) {
        player->channelPrivileges = takeInt32();
        player->serverPrivileges = takeInt32();
      }
      break;
    case 7:
      world.serverName = takeName();
      break;
    case 8: {
      int32_t id = takeChannelId();
      std::string name = takeName();
      world.setChannel(id, name, take() % 7);
      break;
    }
    case 9: {
      // A new user: the old one leaves, as when the client reconnects.
      int32_t id = kFirstPlayerId + take() % kPlayerIds;
      std::string name = takeName();
      if (id != world.userId) world.remove(world.userId);
      world.setUser(id, name, takeChannelId());
      break;
    }
    case 10: {
      // A crowd of players with plain names.
      int32_t many = take() + take();
      for (int32_t i = 0; i < many && world.players.size() < kMostPlayers; ++i) {
        simPlayer player;
        player.id = 100 + static_cast<int32_t>(world.players.size());
        player.name = "crowd" + std::to_string(i);
        player.channelId = takeChannelId();
        world.join(player);
      }
      break;
    }
    default:
      faults.lateLeaves.push_back(takePlayerId(world));
      break;
  }
}

// One byte first: bits 0-1 the number of world changes, bits 2-4 the
// call's failure (6 a known one, 7 any result with any text), bit 5 a
// count override, bit 6 flips the error text's terminator, bit 7 a state
// change. A zero byte leaves the call as the world answers it.
void byteDriver::beforeCall(const std::string& entry, simWorld& world, faultPlan& faults) {
  if (left() == 0) return;
  const uint8_t op = take();
  for (int i = 0; i < (op & 3); ++i) change(world, faults);
  const int failureKind = (op >> 2) & 7;
  if (failureKind == 6) {
    const knownFailure& known = kFailures[take() % (sizeof kFailures / sizeof kFailures[0])];
    faults.failNext(entry, 1, known.result, known.text);
  } else if (failureKind == 7) {
    int32_t result = takeInt32();
    faults.failNext(entry, 1, result, takeErrorText());
  }
  if (op & 0x20) faults.overrideCount(entry, takeCount());
  if (op & 0x40) faults.unterminatedError = !faults.unterminatedError;
  if (op & 0x80) {
    uint8_t pick = take() % 3;
    world.state = pick == 0   ? clientState::notRunning
                  : pick == 1 ? clientState::notConnected
                              : clientState::connected;
  }
}

}  // namespace Murmurel::sim
