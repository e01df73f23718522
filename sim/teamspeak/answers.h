// The one place where the stand-in turns its world into the bytes a client
// answers with: little-endian records, fields back to back, names cut to
// their 30-byte field (and then unterminated, as the real records allow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world/world.h"

namespace Murmurel::sim {

constexpr std::size_t kPlayerRecordSize = 50;
constexpr std::size_t kChannelRecordSize = 50;
constexpr std::size_t kUserInfoSize = 150;
constexpr std::size_t kServerInfoSize = 484;
constexpr std::size_t kNameField = 30;

void writePlayerRecord(const simPlayer& player, unsigned char* out);
void writeChannelRecord(const simWorld& world, const simChannel* channel, unsigned char* out);
// The user's player record, the user's channel, its parent channel.
void writeUserInfo(const simWorld& world, const simPlayer& user, unsigned char* out);
void writeServerInfo(const simWorld& world, unsigned char* out);

// Writes at most capacity player records back to back; returns how many.
int32_t writePlayerRecords(const std::vector<const simPlayer*>& players, unsigned char* out,
                           int32_t capacity);
// The same for every player of the world for whom keep(player) holds, in
// the world's order, without a list of them first.
template <typename Keep>
int32_t writePlayerRecordsWhere(const simWorld& world, Keep keep, unsigned char* out,
                                int32_t capacity) {
  int32_t written = 0;
  for (const simPlayer& player : world.players) {
    if (written >= capacity) break;
    if (!keep(player)) continue;
    writePlayerRecord(player, out + static_cast<std::size_t>(written) * kPlayerRecordSize);
    ++written;
  }
  return written;
}
int32_t writeChannelRecords(const simWorld& world, unsigned char* out, int32_t capacity);

}  // namespace Murmurel::sim
