// The forwarders: 1062 while the layer is not initialised, otherwise the
// manager's own result, with the records reaching it unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "lcdclient/LcdClient.h"
#include "lcdclient/page_priority.h"
#include "tests/support/lcd_manager_sandbox.h"

namespace Murmurel::test {

namespace {

using Murmurel::sim::lcdManagerControl;

// Ties a forwarder call to the operation number the manager is expected to record for it, so the
// tests below can run the same checks over the whole table in a loop. The name only labels a
// failed check.
struct Forwarder {
  const char* name;
  uint32_t operation;
  std::function<uint32_t()> call;
};

// Each forwarder with arguments that would be fine for an open device
// (connection 101 and device 201 are the stand-in's first handles).
std::vector<Forwarder> forwarders() {
  // Static, because the lambdas below capture nothing and are called after this function has
  // returned. The records are therefore shared by every table this function builds, and keep what
  // an earlier call wrote.
  static LcdConnectRecord connectRecord{};
  static LcdOpenRecord openRecord{};
  static LcdDeviceDescription description{};
  static LcdScreenBitmap bitmap{};
  static uint32_t buttons = 0;
  return {
      {"Connect", sim::lcdsimOpConnect, [] { return LcdClientConnect(&connectRecord); }},
      {"Disconnect", sim::lcdsimOpDisconnect, [] { return LcdClientDisconnect(101); }},
      {"Enumerate", sim::lcdsimOpEnumerate,
       [] { return LcdClientEnumerate(101, 0, &description); }},
      {"Open", sim::lcdsimOpOpen,
       [] {
         // Rebuilt on each call so that nothing left by an earlier Open goes into the next one.
         // The connection is set after the reset, which would clear it.
         openRecord = LcdOpenRecord{};
         openRecord.connection = 101;
         return LcdClientOpen(&openRecord);
       }},
      {"Close", sim::lcdsimOpClose, [] { return LcdClientClose(201); }},
      {"ReadSoftButtons", sim::lcdsimOpReadSoftButtons,
       [] { return LcdClientReadSoftButtons(201, &buttons); }},
      {"UpdateBitmap", sim::lcdsimOpUpdateBitmap,
       [] { return LcdClientUpdateBitmap(201, &bitmap, 128); }},
  };
}

// Runs the table twice, before Init and after DeInit. The exact list at the end holds only Init
// and DeInit, so none of the fourteen forwarder calls reached the manager.
TEST(LcdClientForwarders, Give1062BeforeInitAndAfterDeInitWithoutCallingTheManager) {
  LcdManagerSandbox sandbox;
  for (const Forwarder& f : forwarders()) EXPECT_EQ(f.call(), kLcdNotStarted) << f.name;
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  ASSERT_EQ(LcdClientDeInit(), kLcdSuccess);
  for (const Forwarder& f : forwarders()) EXPECT_EQ(f.call(), kLcdNotStarted) << f.name;
  EXPECT_EQ(sandbox.control().operations(),
            (std::vector<uint32_t>{sim::lcdsimOpInit, sim::lcdsimOpDeInit}));
}

TEST(LcdClientForwarders, EachGivesTheManagersOwnResultFromItsSlot) {
  LcdManagerSandbox sandbox;
  lcdManagerControl& manager = sandbox.control();
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  // A distinct code per operation shows each forwarder reaches its own slot.
  uint32_t code = 3000;
  for (const Forwarder& f : forwarders()) {
    // The failure is queued before the call and the code rises first, so Connect gets 3001 and
    // UpdateBitmap, the seventh, 3007. The handles 101 and 201 need not be open, as the queued
    // code is the expected answer.
    manager.failNext(f.operation, ++code);
    EXPECT_EQ(f.call(), code) << f.name;
    ASSERT_FALSE(manager.calls().empty());
    EXPECT_EQ(manager.calls().back().operation, f.operation) << f.name;
  }
}

// One session in order: the connection from Connect feeds Enumerate and Open, and the device from
// Open feeds the bitmap, the buttons and Close.
TEST(LcdClientForwarders, ConnectEnumerateOpenSendReadCloseDisconnect) {
  LcdManagerSandbox sandbox;
  lcdManagerControl& manager = sandbox.control();
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);

  LcdConnectRecord connect{};
  connect.friendlyName = u"Murmurel";
  connect.connection = kLcdNoHandle;
  ASSERT_EQ(LcdClientConnect(&connect), kLcdSuccess);
  int32_t connection = static_cast<int32_t>(connect.connection);
  EXPECT_NE(connection, kLcdNoHandle);

  LcdDeviceDescription description{};
  EXPECT_EQ(LcdClientEnumerate(connection, 0, &description), kLcdSuccess);
  // Index 0 was the only device, so index 1 ends the enumeration.
  EXPECT_EQ(LcdClientEnumerate(connection, 1, &description), kLcdNoMoreItems);

  LcdOpenRecord open{};
  open.connection = connection;
  ASSERT_EQ(LcdClientOpen(&open), kLcdSuccess);
  int32_t device = open.device;
  EXPECT_NE(device, kLcdNoHandle);
  EXPECT_NE(device, connection);

  LcdScreenBitmap bitmap{};
  // The cast wraps the pattern at 256: byte 36 is 252 and byte 37 is 3. Neighbouring bytes differ,
  // so pixels shifted by one would fail the comparison below.
  for (size_t i = 0; i < sizeof bitmap.pixels; ++i) bitmap.pixels[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, Murmurel::kPriorityAlert), kLcdSuccess);
  std::vector<Murmurel::sim::lcdFrameInfo> frames = manager.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].device, device);
  EXPECT_EQ(frames[0].priority, Murmurel::kPriorityAlert);
  EXPECT_EQ(frames[0].format, 1u);
  EXPECT_EQ(0, std::memcmp(frames[0].pixels.data(), bitmap.pixels, sizeof bitmap.pixels));

  manager.queueButtonRead(0x5);
  uint32_t buttons = 0;
  EXPECT_EQ(LcdClientReadSoftButtons(device, &buttons), kLcdSuccess);
  EXPECT_EQ(buttons, 0x5u);

  EXPECT_EQ(LcdClientClose(device), kLcdSuccess);
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), 6u);  // the handle is gone
  EXPECT_EQ(LcdClientDisconnect(connection), kLcdSuccess);
  // The same call succeeded while connected, so only the ended connection explains the 6.
  EXPECT_EQ(LcdClientEnumerate(connection, 0, &description), 6u);
}

// The context must point to a pair that lives until the callback has returned. The 0 comes back as
// the result of callConfigure.
uint32_t OUTSIDE_CALL recordingCallback(int32_t connection, void* context) {
  auto* seen = static_cast<std::pair<int32_t, std::thread::id>*>(context);
  seen->first = connection;
  seen->second = std::this_thread::get_id();
  return 0;
}

TEST(LcdClientConnect, TheRecordsSixFieldsReachTheManagerUnchanged) {
  LcdManagerSandbox sandbox;
  lcdManagerControl& manager = sandbox.control();
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);

  // Neither start value can come from a real call: a default thread id names no thread, so the
  // checks at the end show that the callback ran.
  std::pair<int32_t, std::thread::id> seen{-1, std::thread::id()};
  static const char16_t kName[] = u"Murmurel \u00E9";
  LcdConnectRecord record{};
  record.friendlyName = kName;
  record.flagA = 1;
  record.flagB = 0x5A;
  record.configCallback = &recordingCallback;
  record.configContext = &seen;
  record.connection = kLcdNoHandle;
  // The record is copied as six pointer-sized words, widened to 64 bits, at offsets 0 to 20 in a
  // 32-bit build or 0 to 40 in a 64-bit one. This must come before Connect, which changes the
  // connection word.
  uint64_t sent[6];
  for (int i = 0; i < 6; ++i) {
    uintptr_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&record) + i * sizeof(uintptr_t),
                sizeof word);
    sent[i] = word;
  }
  ASSERT_EQ(LcdClientConnect(&record), kLcdSuccess);

  std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager.connections();
  ASSERT_EQ(connections.size(), 1u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(connections[0].words[i], sent[i]) << "word " << i;
  EXPECT_EQ(connections[0].friendlyName, kName);
  EXPECT_TRUE(connections[0].connected);
  EXPECT_EQ(record.connection, connections[0].connection);  // filled by the manager

  // The manager calls the callback on a thread of its own, with the context.
  std::optional<uint32_t> result = manager.callConfigure();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 0u);
  EXPECT_EQ(seen.first, connections[0].connection);
  EXPECT_NE(seen.second, std::this_thread::get_id());
  EXPECT_NE(seen.second, std::thread::id());
}

TEST(LcdClientConnect, ARefusedConnectLeavesTheConnectionWordAlone) {
  LcdManagerSandbox sandbox;
  lcdManagerControl& manager = sandbox.control();
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  // The 2 makes two calls in a row fail, so the third Connect succeeds with the same record.
  manager.failNext(sim::lcdsimOpConnect, 1722, 2);
  LcdConnectRecord record{};
  record.friendlyName = u"Murmurel";
  record.connection = kLcdNoHandle;
  EXPECT_EQ(LcdClientConnect(&record), 1722u);
  EXPECT_EQ(LcdClientConnect(&record), 1722u);
  EXPECT_EQ(record.connection, kLcdNoHandle);
  EXPECT_EQ(LcdClientConnect(&record), kLcdSuccess);
  EXPECT_NE(record.connection, kLcdNoHandle);
  std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager.connections();
  // Refused attempts are listed too: two failures and one success make three.
  ASSERT_EQ(connections.size(), 3u);
  EXPECT_EQ(connections[0].result, 1722u);
  EXPECT_EQ(connections[0].connection, -1);
  EXPECT_FALSE(manager.callConfigure().has_value());  // no callback registered
}

}  // namespace

}  // namespace Murmurel::test
