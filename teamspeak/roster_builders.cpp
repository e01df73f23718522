#include "teamspeak/roster_builders.h"

#include <utility>
#include <vector>

#include "teamspeak/remote.h"
#include "teamspeak/remote_records.h"
#include "teamspeak/user_perms.h"

namespace Murmurel {
namespace {

// 256 records of 50 bytes. The server query has always been given ten times
// that; the library never fills more than the count allows.
constexpr std::size_t kChannelPlayersSize =
    static_cast<std::size_t>(kRemoteCapacity) * kPlayerRecordSize;
constexpr std::size_t kServerPlayersSize = 128000;

// Reads the first count records; a count the library got wrong is held to
// the capacity it was given, and the buffer holds that many.
void fillRoster(playerRoster& roster, const std::vector<uint8_t>& players,
                int32_t count, bool showUserPerms, bool withChannelPrivileges) {
  const int32_t n = clampCount(count, kRemoteCapacity);
  for (int32_t i = 0; i < n; ++i) {
    tsPlayerRecord player = decodePlayerRecord(
        players.data() + static_cast<std::size_t>(i) * kPlayerRecordSize);
    if (showUserPerms) {
      player.nickname += formatUserPerms(
          player.serverPrivileges,
          withChannelPrivileges ? player.channelPrivileges : 0);
    }
    roster.set(player.playerId, std::move(player.nickname));
  }
}

}  // namespace

bool buildChannelRoster(const tsLink& link, int32_t channelId,
                        playerRoster* roster, std::u16string& text) {
  if (roster == nullptr) return false;
  roster->clear();
  channelRecordBuffer channel{};
  std::vector<uint8_t> players(kChannelPlayersSize);
  int32_t count = kRemoteCapacity;
  if (!link.checkResult(
          tsrGetChannelInfoByID(channelId, channel, players.data(), &count),
          text)) {
    return false;
  }
  fillRoster(*roster, players, count, link.settings.showUserPerms, true);
  return true;
}

bool buildServerRoster(const tsLink& link, playerRoster* roster,
                       std::u16string& text) {
  if (roster == nullptr) return false;
  roster->clear();
  std::vector<uint8_t> players(kServerPlayersSize);
  int32_t count = kRemoteCapacity;
  if (!link.checkResult(tsrGetPlayers(players.data(), &count), text)) {
    return false;
  }
  fillRoster(*roster, players, count, link.settings.showUserPerms, false);
  return true;
}

}  // namespace Murmurel
