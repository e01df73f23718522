#include "teamspeak/clients/ts2/remote_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts2/remote.h"

namespace Murmurel::test {

namespace {

// Writes the lowest byte first, whatever the machine's own byte order: 0x01020304 becomes 04 03 02
// 01.
void putInt32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(RemoteRecords, PlayerRecordFieldsByOffset) {
  uint8_t record[kPlayerRecordSize];
  // The filler makes a read at a wrong offset show up as 0xEE bytes. The name also has text behind
  // its terminator, which must be ignored. The two privilege values have the top bit set and must
  // come out signed: 0xFFFFFFFE as -2.
  std::memset(record, 0xEE, sizeof record);
  putInt32(record + 0, 0x01020304u);
  std::memcpy(record + 8, "Alice\0junk", 10);
  putInt32(record + 38, 0xFFFFFFFEu);
  putInt32(record + 42, 0x80000000u);
  putInt32(record + 46, 0x31u);
  tsPlayerRecord player = decodePlayerRecord(record);
  EXPECT_EQ(player.playerId, 0x01020304);
  EXPECT_EQ(player.nickname, u"Alice");
  EXPECT_EQ(player.channelPrivileges, -2);
  EXPECT_EQ(player.serverPrivileges, INT32_MIN);
  EXPECT_EQ(player.playerFlags, 0x31);
}

TEST(RemoteRecords, NameFillingItsFieldStopsAtTheFieldEnd) {
  uint8_t record[kPlayerRecordSize] = {};
  // 30 bytes of name, no terminator, then the channel privileges.
  std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x80\x9f\xe9\xff";
  ASSERT_EQ(name.size(), kNameFieldSize);
  std::memcpy(record + 8, name.data(), name.size());
  // The name takes bytes 8 to 37, and these four bytes spell "AAAA" directly behind it, so an
  // overrun would lengthen the nickname.
  putInt32(record + 38, 0x41414141u);
  tsPlayerRecord player = decodePlayerRecord(record);
  EXPECT_EQ(player.nickname, platform::AnsiToUtf16(name));
  EXPECT_EQ(player.nickname.substr(0, 26), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(RemoteRecords, UserInfoServerNameAndErrorTextStayInTheirFields) {
  userInfoBuffer user{};
  putInt32(user.data() + 46, 0x08u);
  putInt32(user.data() + 50, 12u);
  std::memset(user.data() + 70, 'c', kNameFieldSize);  // unterminated channel name
  // The channel name starts at 70 and is 30 bytes long, so byte 100 is the first one outside it;
  // an X in the result would mean it was read.
  user[100] = 'X';
  tsUserInfoRecord info = decodeUserInfo(user);
  EXPECT_EQ(info.player.playerFlags, 0x08);
  EXPECT_EQ(info.channel.channelId, 12);
  EXPECT_EQ(info.channel.channelName, std::u16string(kNameFieldSize, u'c'));

  serverInfoBuffer server;
  server.fill('s');
  EXPECT_EQ(decodeServerName(server), std::u16string(kNameFieldSize, u's'));

  std::vector<char> error(kErrorTextSize, 'e');
  EXPECT_EQ(decodeErrorText(error.data(), error.size()).size(), kErrorTextSize);
  error[5] = '\0';
  EXPECT_EQ(decodeErrorText(error.data(), error.size()), u"eeeee");
  // An empty buffer (an empty vector's data() may be null) holds no text.
  EXPECT_EQ(decodeErrorText(nullptr, 0), u"");
}

// The count comes from the library and bounds loops over fixed arrays, so it is held to 0 at the
// bottom and 256 at the top.
TEST(RemoteRecords, CountsAreClampedToTheCapacity) {
  struct Row {
    int32_t count;
    int32_t expected;
  };
  const Row rows[] = {{-1, 0},    {INT32_MIN, 0}, {0, 0},          {1, 1},
                      {256, 256}, {257, 256},     {INT32_MAX, 256}};
  for (const Row& r : rows) {
    EXPECT_EQ(clampCount(r.count, kRemoteCapacity), r.expected) << r.count;
  }
}

// The same through the real stand-in: a long nickname arrives cut to its
// field without a terminator, and still decodes to its first 30 bytes.
TEST(RemoteRecords, StandInRecordsDecode) {
  Murmurel::sim::control sim;
  ASSERT_TRUE(sim.loaded());
  ASSERT_EQ(bindRemote(), 0);
  sim.reset();
  sim.addPlayer(9, "A nickname much longer than thirty bytes", 1);
  sim.setPrivileges(9, 3, -1);
  playerRecordBuffer record{};
  ASSERT_EQ(tsrGetPlayerInfoByID(9, record), 0);
  tsPlayerRecord player = decodePlayerRecord(record.data());
  EXPECT_EQ(player.playerId, 9);
  EXPECT_EQ(player.nickname, u"A nickname much longer than th");
  EXPECT_EQ(player.channelPrivileges, 3);
  EXPECT_EQ(player.serverPrivileges, -1);

  userInfoBuffer user{};
  ASSERT_EQ(tsrGetUserInfo(user), 0);
  tsUserInfoRecord info = decodeUserInfo(user);
  EXPECT_EQ(info.player.nickname, u"Me");
  EXPECT_EQ(info.channel.channelName, u"Lobby");
  EXPECT_EQ(info.channel.channelId, 1);
  // The binding is shared by the process, so it is given back for the tests that expect none.
  unbindRemote();
}

}  // namespace

}  // namespace Murmurel::test
