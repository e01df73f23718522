// The binding to TeamSpeak's remote-control library, loaded at run time by
// its bare file name. One binding serves the process. The forwarders below
// are the only calls the applet makes; while nothing is bound they fail
// with -2 and the error text is empty.
#pragma once

#include <cstdint>
#include <string>

#include "teamspeak/clients/ts2/remote_records.h"

namespace Murmurel {

// "TSRemote.dll" on Windows, "libTSRemote.so.0.4" on Linux.
const char* remoteLibraryName();

// Loads the library by name and resolves its 24 entry points: 0 when all
// resolve, -2 when the library does not load, -3 when one is missing (the
// library is freed again). While bound: 0, and the binding stays as it is.
int32_t bindRemote();
// 0; -2 when freeing fails; -1 when nothing is bound.
int32_t unbindRemote();
// Tests only: the next bindRemote loads the library at this full path
// instead of by name (a missing file, or a variant lacking an entry point);
// an empty path restores the search by name.
void setRemoteLibraryPathForTesting(const std::string& path);

int32_t tsrGetSpeakers(int32_t* ids, int32_t* count);
int32_t tsrGetUserInfo(userInfoBuffer& buffer);
int32_t tsrGetServerInfo(serverInfoBuffer& buffer);
int32_t tsrGetPlayerInfoByID(int32_t playerId, playerRecordBuffer& buffer);
// players holds *count records of 50 bytes.
int32_t tsrGetChannelInfoByID(int32_t channelId, channelRecordBuffer& channel, uint8_t* players,
                              int32_t* count);
int32_t tsrGetPlayers(uint8_t* players, int32_t* count);
int32_t tsrSetPlayerFlags(int32_t flags);
void tsrGetLastError(char* buffer, int32_t size);

}  // namespace Murmurel
