// The stand-in's byte mode, which the TeamSpeak fuzz target relies on: the
// stream's bytes really change the answers, call by call, and a used-up
// stream leaves the client answering from its world.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/remote_records.h"

namespace Murmurel::test {

namespace {

class ByteMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.loaded());
    ASSERT_EQ(bindRemote(), 0);
    sim.reset();
  }
  void TearDown() override {
    sim.reset();
    unbindRemote();
  }

  int32_t speakers(std::vector<int32_t>& ids) {
    std::array<int32_t, kRemoteCapacity> buffer{};
    int32_t count = kRemoteCapacity;
    int32_t result = tsrGetSpeakers(buffer.data(), &count);
    ids.assign(buffer.begin(), buffer.begin() + clampCount(count, kRemoteCapacity));
    lastCount = count;
    return result;
  }
  std::string lastError() {
    std::array<char, kErrorTextSize> text{};
    tsrGetLastError(text.data(), static_cast<int32_t>(text.size()));
    return std::string(text.data(), text.size()).substr(0, 64);
  }

  Murmurel::sim::control sim;
  int32_t lastCount = 0;
};

TEST_F(ByteMode, EachCallTakesItsFateFromTheStream) {
  const std::vector<uint8_t> stream = {
      // Call 1: one change, a join of id 9 "Zed" speaking in channel 1.
      0x01, 0, 7, 3, 'Z', 'e', 'd', 0, 0, 0, 0, 0, 0, 1,
      // Call 2: fails with the known failure 1 (-1000, client not running).
      6 << 2, 1,
      // Call 3: any result (-77) with a raw text of 4 bytes.
      7 << 2, 0xB3, 0xFF, 0xFF, 0xFF, 2, 4, 'o', 'd', 'd', '!',
      // Call 4: reports the count 257.
      0x20, 5};
  sim.startBytes(stream.data(), stream.size());

  std::vector<int32_t> ids;
  ASSERT_EQ(speakers(ids), 0);
  EXPECT_EQ(ids, std::vector<int32_t>{9});

  userInfoBuffer user{};
  EXPECT_EQ(tsrGetUserInfo(user), -1000);
  EXPECT_EQ(lastError().rfind("ERROR -1000 ", 0), 0u);

  serverInfoBuffer server{};
  EXPECT_EQ(tsrGetServerInfo(server), -77);
  EXPECT_EQ(lastError().substr(0, 5), std::string("odd!\0", 5));

  EXPECT_EQ(speakers(ids), 0);
  EXPECT_EQ(lastCount, 257);
  EXPECT_EQ(sim.bytesLeft(), 0);

  // Used up: the world answers, Zed still speaking, the count true.
  EXPECT_EQ(speakers(ids), 0);
  EXPECT_EQ(lastCount, 1);
  EXPECT_EQ(tsrGetUserInfo(user), 0);
}

TEST_F(ByteMode, ResetEndsTheMode) {
  const std::vector<uint8_t> stream(64, 6 << 2);  // every call fails
  sim.startBytes(stream.data(), stream.size());
  std::vector<int32_t> ids;
  EXPECT_NE(speakers(ids), 0);
  sim.reset();
  EXPECT_EQ(sim.bytesLeft(), 0);
  EXPECT_EQ(speakers(ids), 0);
}

}  // namespace

}  // namespace Murmurel::test
