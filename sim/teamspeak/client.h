// The simulated client: the shared world in motion (world_runner.h), the log
// of calls and the byte mode. One instance per loaded library; every
// exported function locks it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/teamspeak/byte_mode.h"
#include "sim/teamspeak/call_log.h"
#include "sim/world/world_runner.h"

namespace Murmurel::sim {

class simClient {
 public:
  // The standard world; then the scenario file named by MURMUREL_TS_SCENARIO,
  // if set.
  simClient();

  // Back to the standard world: no faults, no scenario, no random mode,
  // empty log, poll count 0.
  void reset();
  // Resets, then runs the setup lines; the timeline starts with the next
  // poll. Nothing changes when the text does not parse.
  bool loadScenario(const std::string& text, std::string& error);
  bool loadScenarioFile(const std::string& path, std::string& error);
  void apply(const command& c) { runner.apply(c); }
  void startRandom(uint32_t seed) { runner.startRandom(seed); }
  void stopRandom() { runner.stopRandom(); }
  // The byte mode (byte_mode.h) over a copy of the bytes.
  void startBytes(std::vector<uint8_t> bytes);
  void stopBytes() { bytes_.reset(); }
  std::size_t bytesLeft() const { return bytes_ ? bytes_->left() : 0; }

  // The entry points, with the library's arguments.
  int32_t getSpeakers(int32_t* ids, int32_t* count);
  int32_t getUserInfo(unsigned char* record);
  int32_t getServerInfo(unsigned char* record);
  int32_t getPlayerInfoByID(int32_t id, unsigned char* record);
  int32_t getPlayerInfoByName(const char* name, unsigned char* record);
  int32_t getChannelInfoByID(int32_t id, unsigned char* channel, unsigned char* players,
                             int32_t* count);
  int32_t getChannelInfoByName(const char* name, unsigned char* channel, unsigned char* players,
                               int32_t* count);
  int32_t getPlayers(unsigned char* players, int32_t* count);
  int32_t getChannels(unsigned char* channels, int32_t* count);
  int32_t setPlayerFlags(int32_t flags);
  // By name when name is not null, otherwise by id.
  int32_t switchChannel(const char* entry, int32_t id, const char* name);
  int32_t kickPlayer(const char* entry, int32_t id, bool fromServer);
  int32_t setConnection(const char* entry, clientState to);
  int32_t getVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build);
  // The entry points that only need a running, connected client.
  int32_t plainCall(const char* entry);
  void getLastError(char* buffer, int32_t size);

  simWorldRunner runner;
  // The runner's, named once for the many uses here.
  simWorld& world = runner.world;
  faultPlan& faults = runner.faults;
  callLog log;
  int32_t lastFlagsWritten = 0;
  int32_t flagsWrites = 0;

 private:
  // Logs the call; true when it may go on, otherwise result holds the
  // failure (a planned one first, then what the state gives). A planned
  // failure under the name "*" hits every entry point.
  bool begin(const char* entry, int32_t& result, bool needsConnection = true);
  // The text goes into storage kept from call to call.
  int32_t fail(int32_t result, std::string_view text);
  int32_t answerCount(const char* entry, int32_t written, int32_t* count);

  std::string lastError_;
  std::unique_ptr<byteDriver> bytes_;
};

simClient& client();
std::mutex& clientMutex();

// Runs f on the client under its lock.
template <typename F>
auto locked(F&& f) {
  std::lock_guard<std::mutex> guard(clientMutex());
  return f(client());
}

}  // namespace Murmurel::sim
