/*
 * Turns the library's raw byte records into numbers and UTF-16 text. Each decoder reads at fixed
 * offsets, and strings go through fieldText, which keeps the read inside the field before the text
 * is widened. The "Into" forms clear and refill the caller's string, for use in every pass.
 */
#include "teamspeak/clients/ts2/remote_records.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace Murmurel {

std::string_view fieldText(const uint8_t* field, std::size_t fieldSize) {
  // memchr wants a valid pointer even for no bytes.
  if (fieldSize == 0) return {};
  const void* zero = std::memchr(field, 0, fieldSize);
  std::size_t length = zero == nullptr
                           ? fieldSize
                           : static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - field);
  // The view points into the caller's bytes and is valid only as long as they are.
  return std::string_view(reinterpret_cast<const char*>(field), length);
}

void decodeNameInto(const uint8_t* field, std::u16string& out) {
  out.clear();
  platform::AppendAnsiAsUtf16(fieldText(field, kNameFieldSize), out);
}

tsPlayerRecord decodePlayerRecord(const uint8_t* record) {
  tsPlayerRecord player;
  player.playerId = readInt32(record + kPlayerIdAt);
  // The name takes bytes 8 to 37, right up to the privileges at 38; bytes 4 to 7 are not read.
  decodeNameInto(record + kNicknameAt, player.nickname);
  player.channelPrivileges = readInt32(record + kChannelPrivilegesAt);
  player.serverPrivileges = readInt32(record + kServerPrivilegesAt);
  player.playerFlags = readInt32(record + kPlayerFlagsAt);
  return player;
}

tsChannelRecord decodeChannelRecord(const uint8_t* record) {
  tsChannelRecord channel;
  channel.channelId = readInt32(record + kChannelIdAt);
  decodeNameInto(record + kChannelNameAt, channel.channelName);
  return channel;
}

tsUserInfoRecord decodeUserInfo(const userInfoBuffer& buffer) {
  tsUserInfoRecord info;
  info.player = decodePlayerRecord(buffer.data());
  // The channel record starts at byte 50, straight after the player record; bytes 100 to 149 are
  // left unread.
  info.channel = decodeChannelRecord(buffer.data() + kPlayerRecordSize);
  return info;
}

std::u16string decodeServerName(const serverInfoBuffer& buffer) {
  return platform::AnsiToUtf16(fieldText(buffer.data(), kNameFieldSize));
}

std::u16string decodeErrorText(const char* buffer, std::size_t size) {
  return platform::AnsiToUtf16(fieldText(reinterpret_cast<const uint8_t*>(buffer), size));
}

void decodeErrorTextInto(const char* buffer, std::size_t size, std::u16string& out) {
  out.clear();
  platform::AppendAnsiAsUtf16(fieldText(reinterpret_cast<const uint8_t*>(buffer), size), out);
}

int32_t clampCount(int32_t count, int32_t capacity) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // With capacity 256, 300 gives 256 and -1 gives 0.
  return std::clamp(count, 0, std::max(capacity, 0));
}

}  // namespace Murmurel
