/*
 * Holds the state of the simulated client and the edits made to it, on plain vectors searched from
 * front to back. Order matters: players stay in order of joining, and lookups by id take the first
 * match. Speech is kept in two places, a flag on each player and a list of ids without a player,
 * which setSpeaking fills and speakerIds joins.
 */
#include "sim/world/world.h"

#include <algorithm>

namespace Murmurel::sim {

simWorld simWorld::standard() {
  simWorld world;
  world.serverName = "Murmurel Test Server";
  world.setChannel(1, "Lobby", 0);
  world.setUser(1, "Me", 1);
  return world;
}

// The pointer goes into the players vector, so adding or removing players can invalidate it.
simPlayer* simWorld::findPlayer(int32_t id) {
  for (simPlayer& player : players) {
    if (player.id == id) return &player;
  }
  return nullptr;
}

const simPlayer* simWorld::findPlayer(int32_t id) const {
  return const_cast<simWorld*>(this)->findPlayer(id);
}

const simChannel* simWorld::findChannel(int32_t id) const {
  for (const simChannel& channel : channels) {
    if (channel.id == id) return &channel;
  }
  return nullptr;
}

void simWorld::setChannel(int32_t id, const std::string& name, int32_t parentId) {
  for (simChannel& channel : channels) {
    if (channel.id == id) {
      channel.name = name;
      channel.parentId = parentId;
      return;
    }
  }
  channels.push_back(simChannel{id, parentId, name});
}

void simWorld::join(const simPlayer& player) { players.push_back(player); }

// Does not remove the previous user's record; a caller that wants a replacement removes it first.
// An existing player keeps its privileges, flags and speaking state.
void simWorld::setUser(int32_t id, const std::string& name, int32_t channelId) {
  userId = id;
  if (simPlayer* existing = findPlayer(id)) {
    existing->name = name;
    existing->channelId = channelId;
    return;
  }
  simPlayer player;
  player.id = id;
  player.name = name;
  player.channelId = channelId;
  players.push_back(player);
}

int32_t simWorld::remove(int32_t id) {
  auto before = players.size();
  players.erase(std::remove_if(players.begin(), players.end(),
                               [id](const simPlayer& p) { return p.id == id; }),
                players.end());
  // Ghost entries do not count in the result, so removing an id that only speaks as a ghost
  // returns 0.
  ghostSpeakers.erase(std::remove(ghostSpeakers.begin(), ghostSpeakers.end(), id),
                      ghostSpeakers.end());
  return static_cast<int32_t>(before - players.size());
}

void simWorld::setSpeaking(int32_t id, bool on) {
  bool found = false;
  for (simPlayer& player : players) {
    if (player.id == id) {
      player.speaking = on;
      found = true;
    }
  }
  // The ghost list is only touched when no player matched. The checks below keep an id from being
  // listed twice and make switching off an unknown id do nothing.
  if (found) return;
  auto ghost = std::find(ghostSpeakers.begin(), ghostSpeakers.end(), id);
  if (on && ghost == ghostSpeakers.end()) ghostSpeakers.push_back(id);
  if (!on && ghost != ghostSpeakers.end()) ghostSpeakers.erase(ghost);
}

std::vector<int32_t> simWorld::speakerIds() const {
  std::vector<int32_t> ids;
  for (const simPlayer& player : players) {
    if (player.speaking) ids.push_back(player.id);
  }
  ids.insert(ids.end(), ghostSpeakers.begin(), ghostSpeakers.end());
  return ids;
}

std::vector<const simPlayer*> simWorld::playersIn(int32_t channelId) const {
  std::vector<const simPlayer*> result;
  for (const simPlayer& player : players) {
    if (player.channelId == channelId) result.push_back(&player);
  }
  return result;
}

void simWorld::addOddChannels() {
  setChannel(2, "Quiet Room", 1);
  setChannel(3, "A channel name of thirty bytes", 0);
  // The name is exactly 30 bytes long.
  setChannel(4, "Caf\xe9 \x80\x9f\xff", 0);
  if (user() == nullptr) setUser(1, "Me", 1);
}

}  // namespace Murmurel::sim
