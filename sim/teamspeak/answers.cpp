/*
 * Lays out players, channels and the server name as fixed-size records in buffers the caller owns.
 * Each record is zeroed before its fields are placed, so bytes without a field stay zero. The user
 * info is built from the player and channel writers, and the list writers repeat them until the
 * caller's capacity is reached. The caller must provide room for the whole record, or for capacity
 * records.
 */
#include "sim/teamspeak/answers.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Murmurel::sim {
namespace {

// Goes byte by byte, so neither the host's byte order nor an unaligned offset matters: 258 becomes
// 02 01 00 00.
void putInt32(unsigned char* out, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Up to 30 bytes; a name that fills the field gets no terminator.
void putName(unsigned char* out, const std::string& name) {
  std::memset(out, 0, kNameField);
  std::memcpy(out, name.data(), std::min(name.size(), kNameField));
}

}  // namespace

void writePlayerRecord(const simPlayer& player, unsigned char* out) {
  std::memset(out, 0, kPlayerRecordSize);
  putInt32(out + 0, player.id);
  putInt32(out + 4, player.channelId);
  // The field is zeroed with the record.
  std::memcpy(out + 8, player.name.data(), std::min(player.name.size(), kNameField));
  // The name takes bytes 8 to 37, so the numbers after it start at 38 and are not aligned.
  putInt32(out + 38, player.channelPrivileges);
  putInt32(out + 42, player.serverPrivileges);
  putInt32(out + 46, player.flags);
}

void writeChannelRecord(const simWorld& world, const simChannel* channel, unsigned char* out) {
  std::memset(out, 0, kChannelRecordSize);
  // A missing channel is a valid input and leaves the record all zero; writeUserInfo relies on
  // this.
  if (channel == nullptr) return;
  putInt32(out + 0, channel->id);
  putInt32(out + 4, channel->parentId);
  int32_t inChannel = 0;
  for (const simPlayer& player : world.players)
    inChannel += player.channelId == channel->id ? 1 : 0;
  putInt32(out + 8, inChannel);
  // Bytes 12 to 19 stay zero; the name fills 20 to 49, the end of the record.
  putName(out + 20, channel->name);
}

void writeUserInfo(const simWorld& world, const simPlayer& user, unsigned char* out) {
  std::memset(out, 0, kUserInfoSize);
  writePlayerRecord(user, out);
  const simChannel* channel = world.findChannel(user.channelId);
  writeChannelRecord(world, channel, out + kPlayerRecordSize);
  // A parentId of 0 means no parent, so it is not looked up.
  const simChannel* parent =
      channel != nullptr && channel->parentId != 0 ? world.findChannel(channel->parentId) : nullptr;
  writeChannelRecord(world, parent, out + kPlayerRecordSize + kChannelRecordSize);
}

void writeServerInfo(const simWorld& world, unsigned char* out) {
  std::memset(out, 0, kServerInfoSize);
  putName(out, world.serverName);
}

int32_t writePlayerRecords(const std::vector<const simPlayer*>& players, unsigned char* out,
                           int32_t capacity) {
  int32_t written = 0;
  for (const simPlayer* player : players) {
    // Tested before writing, so a capacity of 0 leaves the buffer untouched.
    if (written >= capacity) break;
    writePlayerRecord(*player, out + static_cast<std::size_t>(written) * kPlayerRecordSize);
    ++written;
  }
  return written;
}

int32_t writeChannelRecords(const simWorld& world, unsigned char* out, int32_t capacity) {
  int32_t written = 0;
  for (const simChannel& channel : world.channels) {
    if (written >= capacity) break;
    writeChannelRecord(world, &channel,
                       out + static_cast<std::size_t>(written) * kChannelRecordSize);
    ++written;
  }
  return written;
}

}  // namespace Murmurel::sim
