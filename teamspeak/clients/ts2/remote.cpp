/*
 * Loads the remote-control library once for the process and passes calls on to it through a table
 * of function pointers. bindRemote fills the table only after every required entry point has
 * resolved, and unbindRemote empties it before freeing the library. Each forwarder tests its own
 * pointer, so calls made before binding or after unbinding get a fixed answer instead of jumping
 * through null.
 */
#include "teamspeak/clients/ts2/remote.h"

#include <utility>

#include "platform/diagnostic_log.h"
#include "platform/library.h"
#include "platform/outside_components.h"

namespace Murmurel {
namespace {

using getSpeakersCall = int32_t(OUTSIDE_CALL*)(int32_t*, int32_t*);
using recordCall = int32_t(OUTSIDE_CALL*)(void*);
using playerInfoCall = int32_t(OUTSIDE_CALL*)(int32_t, void*);
using channelInfoCall = int32_t(OUTSIDE_CALL*)(int32_t, void*, void*, int32_t*);
using playersCall = int32_t(OUTSIDE_CALL*)(void*, int32_t*);
using setFlagsCall = int32_t(OUTSIDE_CALL*)(int32_t);
using lastErrorCall = void(OUTSIDE_CALL*)(char*, int32_t);

// The applet calls eight of the library's entry points, taken by name
// below; all of platform::kRemoteEntryPoints must resolve, as they do in the
// real library.
struct remoteTable {
  lastErrorCall getLastError = nullptr;
  setFlagsCall setPlayerFlags = nullptr;
  recordCall getUserInfo = nullptr;
  channelInfoCall getChannelInfoByID = nullptr;
  playerInfoCall getPlayerInfoByID = nullptr;
  recordCall getServerInfo = nullptr;
  playersCall getPlayers = nullptr;
  getSpeakersCall getSpeakers = nullptr;
};

// The table's pointers lead into the loaded library's code, so they may be used only while library
// stays loaded; the two are set and cleared together.
struct binding {
  platform::Library library;
  remoteTable table;
  std::string pathForTesting;
};

// Built at the first call and shared by all functions here; the table and the test path therefore
// outlast any single client.
binding& theBinding() {
  static binding instance;
  return instance;
}

const remoteTable& table() { return theBinding().table; }

// The same number bindRemote gives when the library does not load, so a caller sees one code for
// both.
constexpr int32_t kNotBound = -2;

}  // namespace

const char* remoteLibraryName() { return platform::kRemoteLibraryFile; }

int32_t bindRemote() {
  binding& bound = theBinding();
  // A repeated call keeps the current library even if the test path has changed since; a new path
  // counts only after unbindRemote.
  if (bound.library.IsLoaded()) return 0;
  platform::Library library = bound.pathForTesting.empty()
                                  ? platform::Library::LoadByName(remoteLibraryName())
                                  : platform::Library::LoadByPath(bound.pathForTesting);
  const std::string name =
      bound.pathForTesting.empty() ? remoteLibraryName() : bound.pathForTesting;
  if (!library.IsLoaded()) {
    platform::LogLine("TeamSpeak library " + name + " not loaded: " + library.LoadError().text);
    return -2;
  }
  // Checks the names the applet does not call as well. The library is still a local here, so a
  // failed return leaves the binding and its table untouched.
  for (const char* entry : platform::kRemoteEntryPoints) {
    if (library.Resolve(entry) == nullptr) {
      platform::LogLine("TeamSpeak library " + name + " not used: no entry point " + entry);
      return -3;
    }
  }
  platform::LogLine("TeamSpeak library " + name + " loaded");
  remoteTable& t = bound.table;
  // The casts are unchecked: each alias must match the library's parameters and calling
  // convention, since a mismatch compiles and fails only when called.
  t.getLastError = reinterpret_cast<lastErrorCall>(library.Resolve("tsrGetLastError"));
  t.setPlayerFlags = reinterpret_cast<setFlagsCall>(library.Resolve("tsrSetPlayerFlags"));
  t.getUserInfo = reinterpret_cast<recordCall>(library.Resolve("tsrGetUserInfo"));
  t.getChannelInfoByID =
      reinterpret_cast<channelInfoCall>(library.Resolve("tsrGetChannelInfoByID"));
  t.getPlayerInfoByID = reinterpret_cast<playerInfoCall>(library.Resolve("tsrGetPlayerInfoByID"));
  t.getServerInfo = reinterpret_cast<recordCall>(library.Resolve("tsrGetServerInfo"));
  t.getPlayers = reinterpret_cast<playersCall>(library.Resolve("tsrGetPlayers"));
  t.getSpeakers = reinterpret_cast<getSpeakersCall>(library.Resolve("tsrGetSpeakers"));
  // Comes last because a loaded library in the binding is what marks it as bound for later calls.
  bound.library = std::move(library);
  return 0;
}

int32_t unbindRemote() {
  binding& bound = theBinding();
  if (!bound.library.IsLoaded()) return -1;
  // Emptied before the library is freed, so no forwarder can reach unloaded code. This holds when
  // freeing fails too: the forwarders are off although the result is -2.
  bound.table = remoteTable();
  return bound.library.Free() ? 0 : -2;
}

void setRemoteLibraryPathForTesting(const std::string& path) { theBinding().pathForTesting = path; }

// count is passed through as a pointer: it goes in as the room in ids and comes back as the
// library's number, which the caller clamps before using it.
int32_t tsrGetSpeakers(int32_t* ids, int32_t* count) {
  return table().getSpeakers ? table().getSpeakers(ids, count) : kNotBound;
}

// The library gets a bare pointer without a size; the fixed-size array type is what guarantees
// room for the whole record.
int32_t tsrGetUserInfo(userInfoBuffer& buffer) {
  return table().getUserInfo ? table().getUserInfo(buffer.data()) : kNotBound;
}

int32_t tsrGetServerInfo(serverInfoBuffer& buffer) {
  return table().getServerInfo ? table().getServerInfo(buffer.data()) : kNotBound;
}

int32_t tsrGetPlayerInfoByID(int32_t playerId, playerRecordBuffer& buffer) {
  return table().getPlayerInfoByID ? table().getPlayerInfoByID(playerId, buffer.data()) : kNotBound;
}

int32_t tsrGetChannelInfoByID(int32_t channelId, channelRecordBuffer& channel, uint8_t* players,
                              int32_t* count) {
  return table().getChannelInfoByID
             ? table().getChannelInfoByID(channelId, channel.data(), players, count)
             : kNotBound;
}

int32_t tsrGetPlayers(uint8_t* players, int32_t* count) {
  return table().getPlayers ? table().getPlayers(players, count) : kNotBound;
}

int32_t tsrSetPlayerFlags(int32_t flags) {
  return table().setPlayerFlags ? table().setPlayerFlags(flags) : kNotBound;
}

// Has no result to report an unbound library with, so it ends the text at its first byte, provided
// there is a byte to write.
void tsrGetLastError(char* buffer, int32_t size) {
  if (table().getLastError) {
    table().getLastError(buffer, size);
  } else if (buffer != nullptr && size > 0) {
    buffer[0] = '\0';
  }
}

}  // namespace Murmurel
