// The remote-control entry points, all but tsrGetSpeakers (which lives in
// entry_speakers.cpp so that a variant of the library can lack it).
#include <cstdint>

#include "sim/common/sim_export.h"
#include "sim/teamspeak/client.h"

namespace Murmurel::sim {

// The pattern for the functions below: take the client's lock, then hand over to one client
// method. Where a name is passed, it is the key for the call log and the planned faults, so it
// must equal the exported name.
SIM_EXPORT int32_t OUTSIDE_CALL tsrQuit() {
  return locked([](simClient& c) { return c.setConnection("tsrQuit", clientState::notRunning); });
}

// The address is ignored: whatever the caller passes, null included, the request is just for the
// connected state.
SIM_EXPORT int32_t OUTSIDE_CALL tsrConnect(const char* /*url*/) {
  return locked([](simClient& c) { return c.setConnection("tsrConnect", clientState::connected); });
}

// Asks for notConnected, so the client keeps running, while tsrQuit asks for notRunning.
SIM_EXPORT int32_t OUTSIDE_CALL tsrDisconnect() {
  return locked(
      [](simClient& c) { return c.setConnection("tsrDisconnect", clientState::notConnected); });
}

// The message is never read, so only the client's state and planned faults can decide the result.
SIM_EXPORT int32_t OUTSIDE_CALL tsrSendTextMessage(const char* /*message*/) {
  return locked([](simClient& c) { return c.plainCall("tsrSendTextMessage"); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrSendTextMessageToChannel(int32_t /*channelId*/,
                                                            const char* /*message*/) {
  return locked([](simClient& c) { return c.plainCall("tsrSendTextMessageToChannel"); });
}

// The null name makes switchChannel go by id. The password is dropped, so a wrong one cannot be
// simulated here.
SIM_EXPORT int32_t OUTSIDE_CALL tsrSwitchChannelID(int32_t channelId, const char* /*password*/) {
  return locked(
      [=](simClient& c) { return c.switchChannel("tsrSwitchChannelID", channelId, nullptr); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrSwitchChannelName(const char* name, const char* /*password*/) {
  return locked([=](simClient& c) {
    // A null name must not reach switchChannel, which would take it as a request to go by id and
    // look for channel 0. The empty string keeps the call a lookup by name.
    return c.switchChannel("tsrSwitchChannelName", 0, name == nullptr ? "" : name);
  });
}

// With the unterminatedError fault on, the buffer comes back full and without a terminator, so
// callers must limit their reading to size.
SIM_EXPORT void OUTSIDE_CALL tsrGetLastError(char* buffer, int32_t size) {
  locked([=](simClient& c) {
    c.getLastError(buffer, size);
    return 0;
  });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrSetWantVoiceReason(const char* /*reason*/) {
  return locked([](simClient& c) { return c.plainCall("tsrSetWantVoiceReason"); });
}

// Neither argument is passed on, so the call cannot change the player it names; the same holds for
// tsrSetOperator.
SIM_EXPORT int32_t OUTSIDE_CALL tsrSetVoice(int32_t /*playerId*/, int32_t /*granted*/) {
  return locked([](simClient& c) { return c.plainCall("tsrSetVoice"); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrSetOperator(int32_t /*playerId*/, int32_t /*granted*/) {
  return locked([](simClient& c) { return c.plainCall("tsrSetOperator"); });
}

// No entry name is passed here or in the query functions below; their client methods serve a
// single entry point each.
SIM_EXPORT int32_t OUTSIDE_CALL tsrSetPlayerFlags(int32_t flags) {
  return locked([=](simClient& c) { return c.setPlayerFlags(flags); });
}

// The last argument is the only difference between the two kicks: true removes from the server,
// false from the channel. The reason is dropped.
SIM_EXPORT int32_t OUTSIDE_CALL tsrKickPlayerFromServer(int32_t playerId, const char* /*reason*/) {
  return locked(
      [=](simClient& c) { return c.kickPlayer("tsrKickPlayerFromServer", playerId, true); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrKickPlayerFromChannel(int32_t playerId, const char* /*reason*/) {
  return locked(
      [=](simClient& c) { return c.kickPlayer("tsrKickPlayerFromChannel", playerId, false); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetVersion(int32_t* major, int32_t* minor, int32_t* release,
                                              int32_t* build) {
  return locked([=](simClient& c) { return c.getVersion(major, minor, release, build); });
}

// The record is untyped and comes without a size, so the caller must supply room for a whole one.
SIM_EXPORT int32_t OUTSIDE_CALL tsrGetUserInfo(void* record) {
  return locked([=](simClient& c) { return c.getUserInfo(static_cast<unsigned char*>(record)); });
}

// An overridden count can differ from the number of records written, so a caller must not read
// beyond its own capacity on the strength of count.
SIM_EXPORT int32_t OUTSIDE_CALL tsrGetChannelInfoByID(int32_t channelId, void* channel,
                                                      void* players, int32_t* count) {
  return locked([=](simClient& c) {
    return c.getChannelInfoByID(channelId, static_cast<unsigned char*>(channel),
                                static_cast<unsigned char*>(players), count);
  });
}

// Unlike in tsrSwitchChannelName, a null name is passed on as it is.
SIM_EXPORT int32_t OUTSIDE_CALL tsrGetChannelInfoByName(const char* name, void* channel,
                                                        void* players, int32_t* count) {
  return locked([=](simClient& c) {
    return c.getChannelInfoByName(name, static_cast<unsigned char*>(channel),
                                  static_cast<unsigned char*>(players), count);
  });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetPlayerInfoByID(int32_t playerId, void* record) {
  return locked([=](simClient& c) {
    return c.getPlayerInfoByID(playerId, static_cast<unsigned char*>(record));
  });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetPlayerInfoByName(const char* name, void* record) {
  return locked([=](simClient& c) {
    return c.getPlayerInfoByName(name, static_cast<unsigned char*>(record));
  });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetServerInfo(void* record) {
  return locked([=](simClient& c) { return c.getServerInfo(static_cast<unsigned char*>(record)); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetPlayers(void* players, int32_t* count) {
  return locked(
      [=](simClient& c) { return c.getPlayers(static_cast<unsigned char*>(players), count); });
}

SIM_EXPORT int32_t OUTSIDE_CALL tsrGetChannels(void* channels, int32_t* count) {
  return locked(
      [=](simClient& c) { return c.getChannels(static_cast<unsigned char*>(channels), count); });
}

}  // namespace Murmurel::sim
