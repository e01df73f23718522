// What the simulated client knows: whether it runs and is connected, the
// server it is on, the channels and players there, and which player is the
// user. Names are raw 8-bit strings of any length; the records cut them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::sim {

enum class clientState { notRunning, notConnected, connected };

struct simChannel {
  int32_t id = 0;
  int32_t parentId = 0;
  std::string name;
};

struct simPlayer {
  int32_t id = 0;
  int32_t channelId = 0;
  std::string name;
  int32_t channelPrivileges = 0;
  int32_t serverPrivileges = 0;
  int32_t flags = 0;
  bool speaking = false;
};

class simWorld {
 public:
  // A connected client on a small server: channel 1 "Lobby" holding only
  // the user, player 1 "Me".
  static simWorld standard();

  clientState state = clientState::connected;
  std::string serverName;
  std::vector<simChannel> channels;
  // In order of joining. An id may occur twice: real servers never send
  // that, but the odd-data tests need it.
  std::vector<simPlayer> players;
  int32_t userId = 0;
  // Speaker ids that no player has.
  std::vector<int32_t> ghostSpeakers;

  // The first player with that id, or null.
  simPlayer* findPlayer(int32_t id);
  const simPlayer* findPlayer(int32_t id) const;
  const simChannel* findChannel(int32_t id) const;
  const simPlayer* user() const { return findPlayer(userId); }

  // Adds the channel or renames it and sets its parent.
  void setChannel(int32_t id, const std::string& name, int32_t parentId);
  // Appends, even when the id is already there.
  void join(const simPlayer& player);
  // Adds the user's player, or updates it in place, and makes it the user.
  void setUser(int32_t id, const std::string& name, int32_t channelId);
  // Removes every record of that id and its ghost speaker entry; returns
  // how many records went.
  int32_t remove(int32_t id);
  // Every record of that id; a ghost speaker when no player has it.
  void setSpeaking(int32_t id, bool on);
  // Speaking players in order of joining, then the ghosts.
  std::vector<int32_t> speakerIds() const;
  // Players of one channel, in order of joining.
  std::vector<const simPlayer*> playersIn(int32_t channelId) const;
  // What the random and byte modes start from: a nested channel, one whose
  // name fills its field, one of bytes outside ASCII, and a user.
  void addOddChannels();
};

}  // namespace Murmurel::sim
