// The LCD manager stand-in, driven through the client layer as the output
// device drives it: device presence, faults on demand, button reads and the
// recording lcdview reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "lcdclient/LcdClient.h"
#include "platform/clock.h"
#include "sim/lcdmanager/frame_text.h"
#include "tests/support/lcd_manager_sandbox.h"

namespace Murmurel::test {

namespace {

constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kInvalidParameter = 87;

// Every test starts initialised and connected but with no device open, so the call log already
// holds an init and a connect when the body begins.
class LcdManagerStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager.isLoaded());
    ASSERT_EQ(LcdClientInit(), kLcdSuccess);
    record.friendlyName = u"Murmurel";
    ASSERT_EQ(LcdClientConnect(&record), kLcdSuccess);
    connection = static_cast<int32_t>(record.connection);
  }

  uint32_t enumerate() {
    LcdDeviceDescription description{};
    return LcdClientEnumerate(connection, 0, &description);
  }

  // The handle is copied out whatever the result, so callers must look at the result before using
  // it.
  uint32_t open(int32_t* device) {
    LcdOpenRecord openRecord{};
    openRecord.connection = connection;
    uint32_t result = LcdClientOpen(&openRecord);
    *device = openRecord.device;
    return result;
  }

  // Enumerates before opening, an order the call log test counts on. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value, so after a failure the test still
  // goes on with the handle it got.
  int32_t openDevice() {
    int32_t device = kLcdNoHandle;
    EXPECT_EQ(enumerate(), kLcdSuccess);
    EXPECT_EQ(open(&device), kLcdSuccess);
    return device;
  }

  // Must stay declared before the reference below, which is initialised from it.
  LcdManagerSandbox sandbox;
  Murmurel::sim::lcdManagerControl& manager = sandbox.control();
  LcdConnectRecord record{};
  int32_t connection = kLcdNoHandle;
  LcdScreenBitmap bitmap{};
};

TEST_F(LcdManagerStandIn, NoDeviceForSomeEnumeratesThenPresent) {
  manager.noDeviceForEnumerates(2);
  EXPECT_EQ(enumerate(), kLcdNoMoreItems);
  EXPECT_EQ(enumerate(), kLcdNoMoreItems);
  EXPECT_EQ(enumerate(), kLcdSuccess);
}

TEST_F(LcdManagerStandIn, NoDeviceUntilAMomentThenPresent) {
  manager.noDeviceForMilliseconds(150);
  EXPECT_EQ(enumerate(), kLcdNoMoreItems);
  int32_t device = kLcdNoHandle;
  EXPECT_EQ(open(&device), kLcdDeviceNotConnected);
  // Twice the 150 ms set above, so a coarse clock or a late wake-up does not leave the device
  // absent.
  platform::SleepMilliseconds(300);
  EXPECT_EQ(enumerate(), kLcdSuccess);
}

TEST_F(LcdManagerStandIn, UnpluggedDeviceFailsSendsAndReadsWith1167UntilReopened) {
  int32_t device = openDevice();
  manager.setDevicePresent(false);
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdDeviceNotConnected);
  // A marker no test queues or holds as a button word, so a read that wrote anything at all would
  // show.
  uint32_t buttons = 0x77;
  EXPECT_EQ(LcdClientReadSoftButtons(device, &buttons), kLcdDeviceNotConnected);
  EXPECT_EQ(buttons, 0x77u);  // a failed read leaves the word alone
  EXPECT_EQ(enumerate(), kLcdNoMoreItems);
  EXPECT_EQ(manager.frameTotal(), 0u);

  // The device coming back does not revive a handle that was open when it went. The client has to
  // close that one, which still succeeds, and open another, which gets a different number.
  manager.setDevicePresent(true);
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128),
            kLcdDeviceNotConnected);  // still the dead handle
  EXPECT_EQ(LcdClientClose(device), kLcdSuccess);
  int32_t again = openDevice();
  EXPECT_NE(again, device);
  EXPECT_EQ(LcdClientUpdateBitmap(again, &bitmap, 128), kLcdSuccess);
}

TEST_F(LcdManagerStandIn, ButtonReadsComeFromTheQueueThenFromTheHeldWord) {
  int32_t device = openDevice();
  manager.queueButtonRead(0x1);
  manager.queueButtonRead(0x5);
  manager.queueButtonRead(0x4, 1167);  // a failing read that still leaves a word
  // The held word answers only once the queue is empty: three queued reads come first, and the
  // fourth gives 0x2 with result 0.
  manager.holdButtons(0x2);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (int i = 0; i < 4; ++i) {
    uint32_t buttons = 0;
    uint32_t result = LcdClientReadSoftButtons(device, &buttons);
    got.emplace_back(buttons, result);
  }
  EXPECT_EQ(
      got, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1, 0}, {0x5, 0}, {0x4, 1167}, {0x2, 0}}));
  std::vector<sim::lcdsimCallInfo> reads = manager.buttonReads();
  ASSERT_EQ(reads.size(), 4u);
  // For a button read the log keeps the word handed out as detail, and the result beside it,
  // failures included.
  EXPECT_EQ(reads[1].detail, 0x5u);
  EXPECT_EQ(reads[2].result, 1167u);
  EXPECT_EQ(reads[3].handle, device);
}

TEST_F(LcdManagerStandIn, FaultsLastForTheirCountOrUntilCleared) {
  int32_t device = openDevice();
  // A count of -1 keeps the fault on for every send until it is cleared, which the call with
  // result 0 and count 0 does below.
  manager.failNext(sim::lcdsimOpUpdateBitmap, 1167, -1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdDeviceNotConnected);
  manager.failNext(sim::lcdsimOpUpdateBitmap, 0, 0);
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdSuccess);
  EXPECT_EQ(manager.frameTotal(), 1u);  // failed sends are calls, not frames
}

TEST_F(LcdManagerStandIn, RefusesBadHandlesAndBadBitmaps) {
  int32_t device = openDevice();
  // The connection handle is a live handle too, but not a device's, so it is refused like an
  // unknown one.
  EXPECT_EQ(LcdClientUpdateBitmap(connection, &bitmap, 128), kInvalidHandle);
  bitmap.format = 2;
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kInvalidParameter);
  EXPECT_EQ(LcdClientUpdateBitmap(device, nullptr, 128), kInvalidParameter);
  EXPECT_EQ(LcdClientClose(device + 1000), kInvalidHandle);
  EXPECT_EQ(manager.frameTotal(), 0u);
}

TEST_F(LcdManagerStandIn, DisconnectClosesTheConnectionsDevices) {
  int32_t device = openDevice();
  EXPECT_EQ(LcdClientDisconnect(connection), kLcdSuccess);
  // Invalid handle, not device not connected: the device is still present, but its handle went
  // with the connection.
  EXPECT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kInvalidHandle);
  EXPECT_EQ(LcdClientDisconnect(connection), kInvalidHandle);
  EXPECT_FALSE(manager.connections().at(0).connected);
}

TEST_F(LcdManagerStandIn, DeInitDropsEveryConnection) {
  openDevice();
  ASSERT_EQ(LcdClientDeInit(), kLcdSuccess);
  // Initialised again so that the enumerate below is refused for its old connection handle and not
  // for a client layer that is shut down.
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  EXPECT_EQ(enumerate(), kInvalidHandle);
}

TEST_F(LcdManagerStandIn, CallsAreLoggedInOrderWithFramesBetweenThem) {
  int32_t device = openDevice();
  ASSERT_EQ(LcdClientUpdateBitmap(device, &bitmap, 0), kLcdSuccess);
  uint32_t buttons = 0;
  LcdClientReadSoftButtons(device, &buttons);
  EXPECT_EQ(manager.operations(),
            (std::vector<uint32_t>{sim::lcdsimOpInit, sim::lcdsimOpConnect, sim::lcdsimOpEnumerate,
                                   sim::lcdsimOpOpen, sim::lcdsimOpUpdateBitmap,
                                   sim::lcdsimOpReadSoftButtons}));
  std::vector<sim::lcdsimCallInfo> calls = manager.calls();
  std::vector<Murmurel::sim::lcdFrameInfo> frames = manager.frames();
  ASSERT_EQ(frames.size(), 1u);
  // Calls and frames share one sequence numbering, and a frame carries the number of the send that
  // brought it. Index 4 is that send, after init, connect, enumerate and open.
  EXPECT_EQ(frames[0].sequence, calls[4].sequence);
  EXPECT_EQ(calls[4].detail, 0u);  // the priority
  EXPECT_EQ(calls[3].detail, static_cast<uint32_t>(device));

  // Connections are forgotten along with the log, so a test that goes on after this has to connect
  // again.
  manager.reset();
  EXPECT_TRUE(manager.calls().empty());
  EXPECT_TRUE(manager.frames().empty());
  EXPECT_TRUE(manager.connections().empty());
}

TEST_F(LcdManagerStandIn, RecordsChangedFramesAsTextForLcdview) {
  std::string path = (sandbox.folder().path() / "frames.txt").string();
  ASSERT_TRUE(manager.recordTo(path));
  int32_t device = openDevice();
  // 129 is the lowest lit value and 128 the highest dark one, so these two pixels test both sides
  // of the threshold. The last pixel shows that the whole frame reaches the file.
  bitmap.pixels[0] = 129;
  bitmap.pixels[1] = 128;
  bitmap.pixels[kLcdWidth * kLcdHeight - 1] = 255;
  ASSERT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdSuccess);
  ASSERT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdSuccess);  // unchanged: not written
  // Frames are compared as lit or dark: 129 to 200 stays lit and 0 to 128 stays dark, so nothing
  // has changed. Of the four sends, the first is written, and the last only because its priority
  // differs.
  bitmap.pixels[0] = 200;  // other bytes, as lit: not written either
  bitmap.pixels[2] = 128;
  ASSERT_EQ(LcdClientUpdateBitmap(device, &bitmap, 128), kLcdSuccess);
  ASSERT_EQ(LcdClientUpdateBitmap(device, &bitmap, 0x800000FFu), kLcdSuccess);
  ASSERT_TRUE(manager.recordTo(""));

  std::ifstream in(path);
  std::vector<Murmurel::sim::textFrame> frames;
  std::string error;
  ASSERT_TRUE(Murmurel::sim::readTextFrames(in, frames, &error)) << error;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].priority, 128u);
  EXPECT_EQ(frames[1].priority, 0x800000FFu);
  EXPECT_EQ(frames[1].device, device);
  EXPECT_LT(frames[0].sequence, frames[1].sequence);
  // The text keeps only lit or dark, so pixels read back as 255 or 0: the 129 sent returns as 255
  // and the 128 as 0.
  std::vector<uint8_t> expected(kLcdWidth * kLcdHeight, 0);
  expected[0] = 255;
  expected.back() = 255;
  EXPECT_EQ(frames[0].pixels, expected);
}

TEST(LcdFrameText, StopsAtAMalformedFrameAndKeepsTheOnesBefore) {
  std::vector<uint8_t> pixels(kLcdWidth * kLcdHeight, 0);
  pixels[kLcdWidth + 2] = 200;
  std::string good = Murmurel::sim::frameToText(7, 201, 128, 99, pixels.data());
  std::string bad = Murmurel::sim::frameToText(8, 201, 128, 100, pixels.data());
  bad[bad.find('\n') + 5] = 'x';
  std::istringstream in(good + bad);
  std::vector<Murmurel::sim::textFrame> frames;
  std::string error;
  EXPECT_FALSE(Murmurel::sim::readTextFrames(in, frames, &error));
  EXPECT_EQ(error, "line 46: a pixel is neither '#' nor '.'");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].sequence, 7u);
  EXPECT_EQ(frames[0].tick, 99u);
  EXPECT_EQ(frames[0].pixels[kLcdWidth + 2], 255);

  // A row is 160 pixels and a newline, so cutting 200 bytes removes the last row and part of the
  // one before it. Clearing the list first lets the empty check show that no partial frame was
  // added.
  std::istringstream shortFrame(good.substr(0, good.size() - 200));
  frames.clear();
  EXPECT_FALSE(Murmurel::sim::readTextFrames(shortFrame, frames, &error));
  EXPECT_TRUE(frames.empty());
}

}  // namespace

}  // namespace Murmurel::test
