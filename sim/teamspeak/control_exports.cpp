// The control interface for tests and the demo: plain C functions with the
// C calling convention on both builds, exported under their own names.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/common/sim_export.h"
#include "sim/teamspeak/client.h"

namespace Murmurel::sim {

namespace {

std::string text(const char* value) { return value == nullptr ? std::string() : value; }

// Copies what fits with a terminator; returns the full length.
int32_t copyOut(const std::string& value, char* buffer, int32_t size) {
  if (buffer != nullptr && size > 0) {
    std::size_t copied = std::min(static_cast<std::size_t>(size) - 1, value.size());
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<int32_t>(value.size());
}

}  // namespace

SIM_EXPORT void simReset() {
  locked([](simClient& c) {
    c.reset();
    return 0;
  });
}

// 0 not running, 1 running but not connected to a server, 2 connected.
SIM_EXPORT void simSetState(int32_t state) {
  locked([=](simClient& c) {
    c.world.state = state <= 0   ? clientState::notRunning
                    : state == 1 ? clientState::notConnected
                                 : clientState::connected;
    return 0;
  });
}

SIM_EXPORT void simSetServerName(const char* name) {
  locked([=](simClient& c) {
    c.world.serverName = text(name);
    return 0;
  });
}

SIM_EXPORT void simSetChannel(int32_t id, const char* name, int32_t parentId) {
  locked([=](simClient& c) {
    c.world.setChannel(id, text(name), parentId);
    return 0;
  });
}

// The user's own player; a different id replaces the old user, who leaves.
SIM_EXPORT void simSetUser(int32_t id, const char* name, int32_t channelId) {
  locked([=](simClient& c) {
    if (id != c.world.userId) c.world.remove(c.world.userId);
    c.world.setUser(id, text(name), channelId);
    return 0;
  });
}

SIM_EXPORT int32_t simGetUserId() {
  return locked([](simClient& c) { return c.world.userId; });
}

// Appends a player, even under an id that is already there.
SIM_EXPORT void simAddPlayer(int32_t id, const char* name, int32_t channelId) {
  locked([=](simClient& c) {
    simPlayer player;
    player.id = id;
    player.name = text(name);
    player.channelId = channelId;
    c.world.join(player);
    return 0;
  });
}

// Returns how many records of that id were removed.
SIM_EXPORT int32_t simRemovePlayer(int32_t id) {
  return locked([=](simClient& c) { return c.world.remove(id); });
}

// Player operations return 0, or -1 when no player has the id.
SIM_EXPORT int32_t simMovePlayer(int32_t id, int32_t channelId) {
  return locked([=](simClient& c) {
    simPlayer* player = c.world.findPlayer(id);
    if (player == nullptr) return -1;
    player->channelId = channelId;
    return 0;
  });
}

SIM_EXPORT int32_t simRenamePlayer(int32_t id, const char* name) {
  return locked([=](simClient& c) {
    simPlayer* player = c.world.findPlayer(id);
    if (player == nullptr) return -1;
    player->name = text(name);
    return 0;
  });
}

SIM_EXPORT int32_t simSetFlags(int32_t id, int32_t flags) {
  return locked([=](simClient& c) {
    simPlayer* player = c.world.findPlayer(id);
    if (player == nullptr) return -1;
    player->flags = flags;
    return 0;
  });
}

SIM_EXPORT int32_t simSetPrivileges(int32_t id, int32_t channelPrivileges,
                                    int32_t serverPrivileges) {
  return locked([=](simClient& c) {
    simPlayer* player = c.world.findPlayer(id);
    if (player == nullptr) return -1;
    player->channelPrivileges = channelPrivileges;
    player->serverPrivileges = serverPrivileges;
    return 0;
  });
}

// An id that no player has becomes a speaker all the same.
SIM_EXPORT void simSetSpeaking(int32_t id, int32_t on) {
  locked([=](simClient& c) {
    c.world.setSpeaking(id, on != 0);
    return 0;
  });
}

// The next `times` calls of the entry point fail with result (nonzero) and
// text; entry "*" means every entry point, times 0 cancels.
SIM_EXPORT void simFailNext(const char* entry, int32_t times, int32_t result,
                            const char* errorText) {
  locked([=](simClient& c) {
    c.faults.failNext(text(entry), times, result == 0 ? -5 : result, text(errorText));
    return 0;
  });
}

// The next answer of a counting entry point reports this count.
SIM_EXPORT void simOverrideCount(const char* entry, int32_t count) {
  locked([=](simClient& c) {
    c.faults.overrideCount(text(entry), count);
    return 0;
  });
}

SIM_EXPORT void simLeaveAfterSpeakers(int32_t id) {
  locked([=](simClient& c) {
    c.faults.lateLeaves.push_back(id);
    return 0;
  });
}

SIM_EXPORT void simSetUnterminatedError(int32_t on) {
  locked([=](simClient& c) {
    c.faults.unterminatedError = on != 0;
    return 0;
  });
}

SIM_EXPORT int32_t simGetCallCount(const char* entry) {
  return locked([=](simClient& c) { return c.log.count(text(entry)); });
}

// The entry points called, oldest first, one per line; returns the full
// length of that text.
SIM_EXPORT int32_t simGetCallLog(char* buffer, int32_t size) {
  return locked([=](simClient& c) { return copyOut(c.log.lines(), buffer, size); });
}

SIM_EXPORT void simClearCallLog() {
  locked([](simClient& c) {
    c.log.clear();
    return 0;
  });
}

SIM_EXPORT int32_t simGetLastFlagsWritten() {
  return locked([](simClient& c) { return c.lastFlagsWritten; });
}

SIM_EXPORT int32_t simGetFlagsWriteCount() {
  return locked([](simClient& c) { return c.flagsWrites; });
}

SIM_EXPORT int32_t simGetPollCount() {
  return locked([](simClient& c) { return static_cast<int32_t>(c.runner.polls()); });
}

// Scenario loading: 0 on success; otherwise -1 and the reason in error.
SIM_EXPORT int32_t simLoadScenarioText(const char* scenarioText, char* error, int32_t errorSize) {
  return locked([=](simClient& c) {
    std::string why;
    if (c.loadScenario(text(scenarioText), why)) return 0;
    copyOut(why, error, errorSize);
    return -1;
  });
}

SIM_EXPORT int32_t simLoadScenario(const char* path, char* error, int32_t errorSize) {
  return locked([=](simClient& c) {
    std::string why;
    if (c.loadScenarioFile(text(path), why)) return 0;
    copyOut(why, error, errorSize);
    return -1;
  });
}

SIM_EXPORT void simStartRandom(uint32_t seed) {
  locked([=](simClient& c) {
    c.startRandom(seed);
    return 0;
  });
}

SIM_EXPORT void simStopRandom() {
  locked([](simClient& c) {
    c.stopRandom();
    return 0;
  });
}

// The byte mode for fuzzing: the bytes are copied; see byte_mode.h.
SIM_EXPORT void simStartBytes(const unsigned char* bytes, int32_t size) {
  locked([=](simClient& c) {
    std::vector<uint8_t> copy;
    if (bytes != nullptr && size > 0) copy.assign(bytes, bytes + size);
    c.startBytes(std::move(copy));
    return 0;
  });
}

SIM_EXPORT void simStopBytes() {
  locked([](simClient& c) {
    c.stopBytes();
    return 0;
  });
}

// How many bytes of the stream are still to be used.
SIM_EXPORT int32_t simGetBytesLeft() {
  return locked([](simClient& c) { return static_cast<int32_t>(c.bytesLeft()); });
}

}  // namespace Murmurel::sim
