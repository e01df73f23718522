// The fixed-size records TeamSpeak's remote-control library fills, and
// their decoding. Records are little-endian with fields back to back; they
// are read by offset from the bytes, never by casting a buffer to a struct.
// Every string is read within its field, terminated or not, and widened
// from the ANSI code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "teamspeak/clients/ts2/player_flags.h"

namespace Murmurel {

constexpr std::size_t kPlayerRecordSize = 50;
constexpr std::size_t kChannelRecordSize = 50;
constexpr std::size_t kUserInfoSize = 150;
constexpr std::size_t kServerInfoSize = 484;
constexpr std::size_t kNameFieldSize = 30;
constexpr std::size_t kErrorTextSize = 1024;
// What every list query passes as its count: at most this many come back.
constexpr int32_t kRemoteCapacity = 256;

// Field offsets of the player record and of the channel record.
constexpr std::size_t kPlayerIdAt = 0;
constexpr std::size_t kNicknameAt = 8;
constexpr std::size_t kChannelPrivilegesAt = 38;
constexpr std::size_t kServerPrivilegesAt = 42;
constexpr std::size_t kPlayerFlagsAt = 46;
constexpr std::size_t kChannelIdAt = 0;
constexpr std::size_t kChannelNameAt = 20;

using playerRecordBuffer = std::array<uint8_t, kPlayerRecordSize>;
using channelRecordBuffer = std::array<uint8_t, kChannelRecordSize>;
using userInfoBuffer = std::array<uint8_t, kUserInfoSize>;
using serverInfoBuffer = std::array<uint8_t, kServerInfoSize>;

struct tsPlayerRecord {
  int32_t playerId = 0;
  std::u16string nickname;
  int32_t channelPrivileges = 0;
  int32_t serverPrivileges = 0;
  int32_t playerFlags = 0;
};

struct tsChannelRecord {
  int32_t channelId = 0;
  std::u16string channelName;
};

// The user's own player record and channel record.
struct tsUserInfoRecord {
  tsPlayerRecord player;
  tsChannelRecord channel;
};

// Little-endian, by bytes.
inline int32_t readInt32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}
// The bytes of a string field up to its first zero or the field's end.
std::string_view fieldText(const uint8_t* field, std::size_t fieldSize);

// A name field (30 bytes) widened into out, replacing what out held but
// keeping its storage.
void decodeNameInto(const uint8_t* field, std::u16string& out);

// Each reads exactly its record's size from the bytes given.
tsPlayerRecord decodePlayerRecord(const uint8_t* record);
tsChannelRecord decodeChannelRecord(const uint8_t* record);
tsUserInfoRecord decodeUserInfo(const userInfoBuffer& buffer);
// The server name, the first 30 bytes of the server info.
std::u16string decodeServerName(const serverInfoBuffer& buffer);
// The text before the first zero, or the whole buffer when it has none.
std::u16string decodeErrorText(const char* buffer, std::size_t size);
// The same into out, replacing what it held but keeping its storage.
void decodeErrorTextInto(const char* buffer, std::size_t size, std::u16string& out);

// A count from the library, held to 0 .. capacity.
int32_t clampCount(int32_t count, int32_t capacity);

}  // namespace Murmurel
