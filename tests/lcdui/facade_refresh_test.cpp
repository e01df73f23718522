// The facade against the stand-in LCD manager: the one connection of the
// first Refresh, the configure callback, the buttons as Refresh sees them,
// what each frame shows, and the shutdown when the facade goes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lcdclient/LcdRecords.h"
#include "lcdclient/page_priority.h"
#include "lcdui/CEzLcd.h"
#include "sim/lcdmanager/control_abi.h"
#include "tests/support/facade_fixture.h"
#include "tests/support/streaming_fixture.h"

namespace Murmurel::test {

namespace {

// The count is atomic, so it stays correct whichever thread the callback runs on.
struct CallbackLog {
  std::atomic<int> calls{0};
};

// The context is the CallbackLog whose address the test put in the record, so that log must
// outlive each call. The 0 returned here is the answer the callback test expects back from
// callConfigure.
uint32_t OUTSIDE_CALL onConfigure(int32_t, void* context) {
  static_cast<CallbackLog*>(context)->calls++;
  return 0;
}

// One pass and then five more make six frames, all over a single connection: a later Refresh sends
// a frame without connecting again.
TEST_F(FacadeTest, TheFirstRefreshConnectsOnceUnderTheFriendlyName) {
  EXPECT_FALSE(lcd->IsDeviceOpen());
  EXPECT_TRUE(manager().connections().empty());
  Pass();
  EXPECT_TRUE(lcd->IsDeviceOpen());
  for (int i = 0; i < 5; ++i) Pass();
  std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager().connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].friendlyName, kName);
  EXPECT_EQ(connections[0].words[1], 1u);  // the two flags
  EXPECT_EQ(connections[0].words[2], 1u);
  EXPECT_EQ(connections[0].words[3], 0u);  // no callback
  EXPECT_EQ(manager().frameTotal(), 6u);
}

// The first member says whether the first Refresh is handed the record, the second whether the
// manager should then hold a callback.
struct CallbackCase {
  bool onFirstRefresh;
  bool registered;
};

class FacadeCallback : public FacadeTest, public ::testing::WithParamInterface<CallbackCase> {};

// In the false case the first Refresh gets a null record and the next two get a real one. Those
// come too late, because the connection already exists without a callback.
TEST_P(FacadeCallback, OnlyTheFirstRefreshRegistersTheCallback) {
  CallbackLog log;
  const configureCallbackRecord record{onConfigure, &log};
  Pass(50, GetParam().onFirstRefresh ? &record : nullptr);
  Pass(50, &record);
  Pass(50, &record);
  std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager().connections();
  ASSERT_EQ(connections.size(), 1u);
  // The answer is empty when the connection carries no callback, which keeps "not called" apart
  // from a callback that returned 0.
  const std::optional<uint32_t> answer = manager().callConfigure();
  if (GetParam().registered) {
    EXPECT_NE(connections[0].words[3], 0u);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 0u);
    EXPECT_EQ(log.calls.load(), 1);
  } else {
    EXPECT_EQ(connections[0].words[3], 0u);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(log.calls.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CEzLcd, FacadeCallback,
                         ::testing::Values(CallbackCase{true, true}, CallbackCase{false, false}));

TEST_F(FacadeWithoutManagerTest, AFailedFirstRefreshIsFinal) {
  CallbackLog log;
  const configureCallbackRecord record{onConfigure, &log};
  Pass(50, &record);
  EXPECT_FALSE(lcd->IsDeviceOpen());
  // The manager turns up; the facade does not try again.
  ASSERT_TRUE(Murmurel::sim::lcdManagerControl::registerStandIn());
  for (int i = 0; i < 5; ++i) Pass(50, &record);
  EXPECT_FALSE(lcd->IsDeviceOpen());
  EXPECT_FALSE(manager().isInitialised());
  EXPECT_TRUE(manager().connections().empty());
  EXPECT_TRUE(manager().calls().empty());
}

TEST_F(FacadeTest, IsDeviceOpenFollowsTheDeviceNotTheFirstRefresh) {
  manager().setDevicePresent(false);
  Pass();
  EXPECT_FALSE(lcd->IsDeviceOpen());
  // The connection is made even with no device present, so being connected and having an open
  // device are separate states.
  EXPECT_EQ(manager().connections().size(), 1u);
  manager().setDevicePresent(true);
  Pass();
  EXPECT_TRUE(lcd->IsDeviceOpen());
  // The failure applies to one bitmap update only. That pass closes the device, and the next one
  // opens it again without help from the test.
  manager().failNext(sim::lcdsimOpUpdateBitmap, 1167);
  Pass();
  EXPECT_FALSE(lcd->IsDeviceOpen());
  Pass();
  EXPECT_TRUE(lcd->IsDeviceOpen());
}

TEST_F(FacadeTest, ButtonsReadFalseBeforeTheFirstRefresh) {
  manager().holdButtons(1 | 2 | 4 | 8);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(lcd->IsButtonDown(i)) << i;
  Pass();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(lcd->IsButtonDown(i)) << i;
  // All four buttons are still held here, so an index outside 0 to 3 reads FALSE whatever the
  // mask.
  EXPECT_FALSE(lcd->IsButtonDown(4));
  EXPECT_FALSE(lcd->IsButtonDown(-1));
}

TEST_F(FacadeTest, ButtonsAreWhatEachRefreshSees) {
  Pass();
  // Each mask is one button; a bit outside them is none.
  const uint32_t masks[] = {1, 2, 4, 8};
  for (int button = 0; button < 4; ++button) {
    SCOPED_TRACE(button);
    // Bit 16 stays held through the whole loop and must not show up as a button. For button 2 the
    // mask is 4 | 16 = 20, and only index 2 may read TRUE after the pass.
    manager().holdButtons(masks[button] | 16);
    EXPECT_FALSE(lcd->IsButtonDown(button));  // not until a Refresh reads it
    Pass();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lcd->IsButtonDown(i), i == button ? TRUE : FALSE) << i;
    manager().holdButtons(16);
    EXPECT_TRUE(lcd->IsButtonDown(button));  // held until a Refresh sees it up
    Pass();
    EXPECT_FALSE(lcd->IsButtonDown(button));
  }
}

TEST_F(FacadeTest, APressBetweenTwoRefreshesIsNotSeen) {
  Pass();
  // Down and up again before the next read.
  manager().holdButtons(1);
  manager().holdButtons(0);
  Pass();
  EXPECT_FALSE(lcd->IsButtonDown(0));
  // The same through the manager's reads: a read that sees the press, one
  // that sees the release, and the facade reads only once per Refresh.
  manager().queueButtonRead(0, 0);
  // The first Refresh takes the queued read without a button and the second takes the one with
  // button 0. If a Refresh read twice, the first pass would use up both and already show the
  // button down.
  manager().queueButtonRead(1, 0);
  Pass();
  EXPECT_FALSE(lcd->IsButtonDown(0));
  Pass();
  EXPECT_TRUE(lcd->IsButtonDown(0));
}

TEST_F(FacadeTest, FramesShowTheObjectsWhereTheyAreWithThePriority) {
  CLCDBase* line = lcd->AddTextObject(CEzLcd::kStaticText, 1, 0, 150);
  ASSERT_EQ(lcd->SetObjectText(line, u"Lobby (3)"), S_OK);
  Pass();
  std::string frame = LastFrame();
  EXPECT_GT(litIn(frame, 0, 150, 0, 13), 0);
  // The areas are given as left, right, top, bottom with the end excluded: the line is 13 rows
  // high, so rows 13 to 42 must be dark.
  EXPECT_EQ(litIn(frame, 0, 160, 13, 43), 0);
  EXPECT_EQ(manager().frames().back().priority, 128u);

  ASSERT_EQ(lcd->SetObjectOrigin(line, 10, 20), S_OK);
  lcd->SetPagePriority(Murmurel::kPriorityAlert);
  Pass();
  frame = LastFrame();
  EXPECT_EQ(litIn(frame, 0, 160, 0, 20), 0);
  // Moved down by 20, the 13 rows of the line are now 20 to 32, and its old place must have been
  // cleared.
  EXPECT_GT(litIn(frame, 10, 160, 20, 33), 0);
  EXPECT_EQ(manager().frames().back().priority, Murmurel::kPriorityAlert);

  ASSERT_EQ(lcd->SetObjectVisible(line, FALSE), S_OK);
  lcd->SetPagePriority(0);
  Pass();
  // A page with nothing visible still sends its frame, all dark.
  EXPECT_EQ(litIn(LastFrame(), 0, 160, 0, 43), 0);
  EXPECT_EQ(manager().frames().back().priority, 0u);
}

TEST_F(FacadeTest, AScrollingTextMovesSevenPixelsAfterItsDelay) {
  CLCDBase* line = lcd->AddTextObject(CEzLcd::kScrollingText, 1, 0, 160);
  ASSERT_EQ(lcd->SetObjectOrigin(line, 0, kTop), S_OK);
  ASSERT_EQ(lcd->SetObjectText(line, kLongText), S_OK);
  Pass();  // rebuild
  std::vector<std::string> frames;
  // Setting the same text again must not restart the delay, or no frame would ever differ from the
  // first one.
  for (int i = 0; i < 70; ++i) {
    // Set every pass, as the applet does.
    lcd->SetObjectText(line, kLongText);
    Pass();
    frames.push_back(LastFrame());
  }
  size_t first = 1;
  while (first < frames.size() && frames[first] == frames[0]) ++first;
  // Without any movement the search ends at the size of the list, so this check also guards the
  // indexing below.
  ASSERT_LT(first, frames.size());
  // Standing through 2 s and the switch, then 20 or 21 frames of 0.35 px.
  EXPECT_GE(first, 59u);
  // A jump of 7 pixels at 0.35 a frame takes 7 / 0.35 = 20 frames; rounding may add one, hence the
  // range of two values.
  EXPECT_LE(first, 60u);
  EXPECT_TRUE(movedLeftBy(frames[first - 1], frames[first], 7));
}

TEST_F(FacadeTest, DeletingTheFacadeShutsTheOutputDown) {
  lcd->AddTextObject(CEzLcd::kStaticText, 1, 0, 150);
  lcd->AddTextObject(CEzLcd::kScrollingText, 0, 0, 150);
  lcd->AddIconObject(nullptr, 16, 16);
  Pass();
  ASSERT_TRUE(lcd->IsDeviceOpen());
  // Only operations after this point are compared, which leaves out those of the connection and
  // the first frame.
  const size_t before = manager().operations().size();
  lcd.reset();
  std::vector<uint32_t> operations = manager().operations();
  ASSERT_GE(operations.size(), before);
  const std::vector<uint32_t> tail(operations.begin() + static_cast<std::ptrdiff_t>(before),
                                   operations.end());
  // The order matters as much as the set: the device is closed before its connection ends, and the
  // library is released last.
  EXPECT_EQ(tail, (std::vector<uint32_t>{sim::lcdsimOpClose, sim::lcdsimOpDisconnect,
                                         sim::lcdsimOpDeInit}));
  EXPECT_FALSE(manager().isInitialised());
  EXPECT_FALSE(manager().connections().back().connected);
}

// Deleting an unused facade must make no manager call at all, and must not spoil the connection of
// a facade created after it.
TEST_F(FacadeTest, AFacadeThatNeverRefreshedLeavesTheNextOneWorking) {
  lcd->AddTextObject(CEzLcd::kStaticText, 1, 0, 150);
  lcd.reset();
  EXPECT_TRUE(manager().calls().empty());
  lcd = std::make_unique<FacadeProbe>(kName, 160, 43);
  Pass();
  EXPECT_TRUE(lcd->IsDeviceOpen());
  lcd.reset();
  EXPECT_FALSE(manager().isInitialised());
}

}  // namespace

}  // namespace Murmurel::test
