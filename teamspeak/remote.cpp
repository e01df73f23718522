/*
 * Loads the TeamSpeak remote-control library at run time and forwards the applet's calls to it.
 * bindRemote looks up the entry points and fills one table shared by the whole process; the
 * wrappers at the end call through that table, and unbindRemote empties it. A wrapper called while
 * nothing is bound reports that to its caller instead of jumping through a null pointer.
 */
#include "teamspeak/remote.h"

#include <utility>

#include "platform/diagnostic_log.h"
#include "platform/library.h"

namespace Murmurel {
namespace {

// TSR_CALL is the library's convention (__stdcall on Windows, the C
// convention on Linux) and TSR_LIBRARY_NAME its file name; both come from
// teamspeak/CMakeLists.txt.
using getSpeakersCall = int32_t(TSR_CALL*)(int32_t*, int32_t*);
using recordCall = int32_t(TSR_CALL*)(void*);
using playerInfoCall = int32_t(TSR_CALL*)(int32_t, void*);
using channelInfoCall = int32_t(TSR_CALL*)(int32_t, void*, void*, int32_t*);
using playersCall = int32_t(TSR_CALL*)(void*, int32_t*);
using setFlagsCall = int32_t(TSR_CALL*)(int32_t);
using lastErrorCall = void(TSR_CALL*)(char*, int32_t);

// Resolved in this order; the indices below name the ones the applet calls.
const char* const kEntryPoints[] = {
    "tsrQuit", "tsrConnect", "tsrDisconnect", "tsrSendTextMessage",
    "tsrSendTextMessageToChannel", "tsrSwitchChannelID", "tsrSwitchChannelName",
    "tsrGetLastError", "tsrSetWantVoiceReason", "tsrSetVoice", "tsrSetOperator",
    "tsrSetPlayerFlags", "tsrKickPlayerFromServer", "tsrKickPlayerFromChannel",
    "tsrGetVersion", "tsrGetUserInfo", "tsrGetChannelInfoByID",
    "tsrGetChannelInfoByName", "tsrGetPlayerInfoByID", "tsrGetPlayerInfoByName",
    "tsrGetServerInfo", "tsrGetPlayers", "tsrGetChannels", "tsrGetSpeakers"};
constexpr std::size_t kEntryCount = sizeof(kEntryPoints) / sizeof(kEntryPoints[0]);
// Guards the fixed indices in bindRemote against an added or removed name. It does not notice two
// names trading places, so the order must be kept by hand.
static_assert(kEntryCount == 24, "the library has 24 entry points");

// The eight entry points the applet calls. They are set together after a complete lookup and
// cleared together, so either all are null or none is.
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

// The pointers in table lead into library, so they may be used only while it stays loaded.
struct binding {
  platform::Library library;
  remoteTable table;
  std::string pathForTesting;
};

// Made on first use, so it is ready whichever caller comes first.
binding& theBinding() {
  static binding instance;
  return instance;
}

const remoteTable& table() { return theBinding().table; }

// What a wrapper returns while its pointer is null; the same number bindRemote gives for a library
// that did not load.
constexpr int32_t kNotBound = -2;

}  // namespace

const char* remoteLibraryName() { return TSR_LIBRARY_NAME; }

// Returns 0 when bound, also when it already was; -2 when the library does not load; -3 when an
// entry point is missing. A changed test path has no effect while a library is loaded.
int32_t bindRemote() {
  binding& bound = theBinding();
  if (bound.library.IsLoaded()) return 0;
  // Held in a local until every entry point is found, so a failed attempt leaves the shared
  // binding as it was and a later call can try again.
  platform::Library library = bound.pathForTesting.empty()
                                  ? platform::Library::LoadByName(remoteLibraryName())
                                  : platform::Library::LoadByPath(bound.pathForTesting);
  const std::string name = bound.pathForTesting.empty() ? remoteLibraryName() : bound.pathForTesting;
  if (!library.IsLoaded()) {
    platform::LogLine("TeamSpeak library " + name + " not loaded: " + library.LoadError().text);
    return -2;
  }
  void* found[kEntryCount] = {};
  // All 24 names must resolve, even those the applet never calls; the first one missing rejects
  // the library.
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    found[i] = library.Resolve(kEntryPoints[i]);
    if (found[i] == nullptr) {
      platform::LogLine("TeamSpeak library " + name + " not used: no entry point " +
                        kEntryPoints[i]);
      return -3;
    }
  }
  platform::LogLine("TeamSpeak library " + name + " loaded");
  // Each index is a position in kEntryPoints, counted from 0: tsrGetLastError is the eighth name,
  // hence 7. The casts are unchecked, so a wrong index or signature would still compile and fail
  // only when called.
  bound.table.getLastError = reinterpret_cast<lastErrorCall>(found[7]);
  bound.table.setPlayerFlags = reinterpret_cast<setFlagsCall>(found[11]);
  bound.table.getUserInfo = reinterpret_cast<recordCall>(found[15]);
  bound.table.getChannelInfoByID = reinterpret_cast<channelInfoCall>(found[16]);
  bound.table.getPlayerInfoByID = reinterpret_cast<playerInfoCall>(found[18]);
  bound.table.getServerInfo = reinterpret_cast<recordCall>(found[20]);
  bound.table.getPlayers = reinterpret_cast<playersCall>(found[21]);
  bound.table.getSpeakers = reinterpret_cast<getSpeakersCall>(found[23]);
  bound.library = std::move(library);
  return 0;
}

// Returns -1 when nothing is loaded and -2 when the library could not be freed; the table is empty
// in the second case too.
int32_t unbindRemote() {
  binding& bound = theBinding();
  if (!bound.library.IsLoaded()) return -1;
  // Emptied before the library goes, so that no wrapper keeps a pointer into unloaded code.
  bound.table = remoteTable();
  return bound.library.Free() ? 0 : -2;
}

// Read by the next bind that has to load; an empty path goes back to the library's own name.
void setRemoteLibraryPathForTesting(const std::string& path) {
  theBinding().pathForTesting = path;
}

int32_t tsrGetSpeakers(int32_t* ids, int32_t* count) {
  return table().getSpeakers ? table().getSpeakers(ids, count) : kNotBound;
}

int32_t tsrGetUserInfo(userInfoBuffer& buffer) {
  return table().getUserInfo ? table().getUserInfo(buffer.data()) : kNotBound;
}

int32_t tsrGetServerInfo(serverInfoBuffer& buffer) {
  return table().getServerInfo ? table().getServerInfo(buffer.data()) : kNotBound;
}

int32_t tsrGetPlayerInfoByID(int32_t playerId, playerRecordBuffer& buffer) {
  return table().getPlayerInfoByID ? table().getPlayerInfoByID(playerId, buffer.data())
                                   : kNotBound;
}

// On entry count is how many records players has room for, and afterwards how many the library
// reports. The roster builders still clamp that number before reading records.
int32_t tsrGetChannelInfoByID(int32_t channelId, channelRecordBuffer& channel,
                              uint8_t* players, int32_t* count) {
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

// While unbound the text becomes empty, so the caller never reads an unwritten buffer; a null
// buffer or a size of 0 is then left alone.
void tsrGetLastError(char* buffer, int32_t size) {
  if (table().getLastError) {
    table().getLastError(buffer, size);
  } else if (buffer != nullptr && size > 0) {
    buffer[0] = '\0';
  }
}

}  // namespace Murmurel
