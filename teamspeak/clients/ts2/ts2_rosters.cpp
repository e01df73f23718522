#include "teamspeak/clients/ts2/ts2_rosters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/text.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/remote_records.h"
#include "teamspeak/clients/ts2/user_perms.h"

namespace Murmurel {
namespace {

// 256 records of 50 bytes: all the count clamp ever lets the builders read.
constexpr std::size_t kReadableSize = static_cast<std::size_t>(kRemoteCapacity) * kPlayerRecordSize;
// The server query has always been given ten times that; the library never
// fills more than the count allows, and the channel query shares it.
constexpr std::size_t kReceiveSize = 128000;

enum class privileges { serverAndChannel, serverOnly };

// The receive buffer, made once. Its readable part is zeroed before every
// call, so a count above the records written reads zeros, never an
// earlier poll's records.
uint8_t* receiveBuffer(ts2Client& client) {
  std::vector<uint8_t>& players = client.storage.players;
  if (players.size() != kReceiveSize) players.assign(kReceiveSize, 0);
  std::memset(players.data(), 0, kReadableSize);
  return players.data();
}

// The first count records, in ascending id order, the later record of an
// id standing for it; each name is written straight into the roster's
// reused slot.
void fillRoster(playerRoster& roster, const uint8_t* records, int32_t count, bool showUserPerms,
                privileges shown) {
  const int32_t n = clampCount(count, kRemoteCapacity);
  // Most answers are the last one again: then so is the roster.
  const uint32_t how = !showUserPerms ? 0 : shown == privileges::serverAndChannel ? 1 : 2;
  const std::size_t answerSize = static_cast<std::size_t>(n) * kPlayerRecordSize;
  if (roster.keepIfBuiltFrom(how, records, answerSize)) return;
  std::array<int32_t, kRemoteCapacity> ids;
  std::array<uint16_t, kRemoteCapacity> order;
  for (int32_t i = 0; i < n; ++i) {
    ids[static_cast<std::size_t>(i)] =
        readInt32(records + static_cast<std::size_t>(i) * kPlayerRecordSize + kPlayerIdAt);
    order[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i);
  }
  // By id, and by arrival among records of the same id; libraries tend to
  // answer in id order already, which needs no sort.
  if (!std::is_sorted(ids.begin(), ids.begin() + n)) {
    std::sort(order.begin(), order.begin() + n, [&ids](uint16_t a, uint16_t b) {
      return ids[a] != ids[b] ? ids[a] < ids[b] : a < b;
    });
  }
  for (int32_t k = 0; k < n; ++k) {
    const uint16_t at = order[static_cast<std::size_t>(k)];
    // A later record of the same id follows: that one counts.
    if (k + 1 < n && ids[order[static_cast<std::size_t>(k) + 1]] == ids[at]) continue;
    const uint8_t* record = records + static_cast<std::size_t>(at) * kPlayerRecordSize;
    // Everything the name depends on, straight from the record: the
    // nickname field and both privileges (which sit back to back after
    // it), and how the suffix is made. Most players are the same from poll
    // to poll, and then so are their names.
    static_assert(kChannelPrivilegesAt == kNicknameAt + kNameFieldSize &&
                      kServerPrivilegesAt == kChannelPrivilegesAt + 4,
                  "the name's bytes lie together");
    constexpr std::size_t kNameBytes = kServerPrivilegesAt + 4 - kNicknameAt;
    static_assert(kNameBytes + 1 <= std::tuple_size<nameSource>::value, "the source holds it all");
    nameSource source{};
    std::memcpy(source.data(), record + kNicknameAt, kNameBytes);
    source[kNameBytes] = static_cast<uint8_t>(how);
    std::u16string* name = roster.appendFrom(ids[at], source);
    if (name == nullptr) continue;
    platform::AppendAnsiAsUtf16(fieldText(record + kNicknameAt, kNameFieldSize), *name);
    if (showUserPerms) {
      appendUserPerms(
          readInt32(record + kServerPrivilegesAt),
          shown == privileges::serverAndChannel ? readInt32(record + kChannelPrivilegesAt) : 0,
          *name);
    }
  }
  roster.builtFrom(how, records, answerSize);
}

// The members from the first count records: ids ascending, the later
// record of an id standing for it, as the roster has them.
void fillMembers(const ts2MemberRequest& request, const uint8_t* records, int32_t count) {
  memberList& members = *request.members;
  members.clear();
  const int32_t n = clampCount(count, kRemoteCapacity);
  std::array<int32_t, kRemoteCapacity> ids;
  std::array<uint16_t, kRemoteCapacity> order;
  for (int32_t i = 0; i < n; ++i) {
    ids[static_cast<std::size_t>(i)] =
        readInt32(records + static_cast<std::size_t>(i) * kPlayerRecordSize + kPlayerIdAt);
    order[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i);
  }
  if (!std::is_sorted(ids.begin(), ids.begin() + n)) {
    std::sort(order.begin(), order.begin() + n, [&ids](uint16_t a, uint16_t b) {
      return ids[a] != ids[b] ? ids[a] < ids[b] : a < b;
    });
  }
  const int32_t speakers = clampCount(request.speakerCount, kRemoteCapacity);
  for (int32_t k = 0; k < n; ++k) {
    const uint16_t at = order[static_cast<std::size_t>(k)];
    if (k + 1 < n && ids[order[static_cast<std::size_t>(k) + 1]] == ids[at]) continue;
    const uint8_t* record = records + static_cast<std::size_t>(at) * kPlayerRecordSize;
    channelMember& member = members.append();
    member.id = ids[at];
    platform::AppendAnsiAsUtf16(fieldText(record + kNicknameAt, kNameFieldSize), member.name);
    const int32_t flags = readInt32(record + kPlayerFlagsAt);
    member.self = member.id == request.ownId;
    member.micMuted = (flags & kFlagMicMuted) != 0;
    member.speakerMuted = (flags & kFlagOutputMuted) != 0;
    member.away = (flags & kFlagAway) != 0;
    for (int32_t s = 0; s < speakers && !member.speaking; ++s) {
      member.speaking = request.speakerIds[s] == member.id;
    }
  }
}

}  // namespace

bool buildChannelRoster(ts2Client& client, int32_t channelId, playerRoster* roster,
                        bool showUserPerms, connectionStatus& status,
                        const ts2MemberRequest& members) {
  if (roster == nullptr) return false;
  roster->clear();
  channelRecordBuffer channel{};
  uint8_t* players = receiveBuffer(client);
  int32_t count = kRemoteCapacity;
  if (!client.checkResult(tsrGetChannelInfoByID(channelId, channel, players, &count), status)) {
    return false;
  }
  fillRoster(*roster, players, count, showUserPerms, privileges::serverAndChannel);
  if (members.members != nullptr) fillMembers(members, players, count);
  return true;
}

bool buildServerRoster(ts2Client& client, playerRoster* roster, bool showUserPerms,
                       connectionStatus& status) {
  if (roster == nullptr) return false;
  roster->clear();
  uint8_t* players = receiveBuffer(client);
  int32_t count = kRemoteCapacity;
  if (!client.checkResult(tsrGetPlayers(players, &count), status)) return false;
  fillRoster(*roster, players, count, showUserPerms, privileges::serverOnly);
  return true;
}

}  // namespace Murmurel
