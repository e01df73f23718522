/*
 * Checks a page's life cycle, its drawing and its expiry, working on the page directly. Update
 * hands a timestamp to the page and its objects, while Draw renders the visible objects to the
 * page's bitmap and advances nothing. Expiry compares the time since SetExpiration, taken from the
 * clock, with the limit in unsigned 32-bit arithmetic. ManualClock therefore has to exist before
 * SetExpiration is called, because the start tick is read at that moment.
 */
#include "lcdui/CLCDManager.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "tests/support/lcdui_fixtures.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::test {

namespace {

// Exposes the page's time fields.
class PageProbe : public CLCDManager {
 public:
  using CLCDManager::elapsed;
  using CLCDManager::startTick;
};

TEST(CLCDManager, InitializePlacesThePageAndMakesItsSurface) {
  CLCDManager page;
  EXPECT_EQ(page.GetScreenBitmap(), nullptr);
  EXPECT_EQ(page.Draw(), E_FAIL);
  ASSERT_EQ(page.Initialize(), S_OK);
  EXPECT_EQ(page.GetOrigin().x, 0);
  EXPECT_EQ(page.GetOrigin().y, 0);
  EXPECT_EQ(page.GetSize(), (LcdSize{160, 43}));
  EXPECT_EQ(page.GetLogicalSize(), (LcdSize{160, 43}));
  ASSERT_NE(page.GetScreenBitmap(), nullptr);
  EXPECT_EQ(page.Draw(), S_OK);

  page.Shutdown();
  // The second Shutdown finds the surface already gone and must leave the page in the same state.
  page.Shutdown();
  EXPECT_EQ(page.GetScreenBitmap(), nullptr);
  EXPECT_EQ(page.Draw(), E_FAIL);
}

TEST(CLCDManager, EveryFrameStartsBlackSoAHiddenObjectVanishes) {
  CLCDManager page;
  ASSERT_EQ(page.Initialize(), S_OK);
  // Origin (5, 6) and size 7 by 8 give the rectangle 5, 6, 12, 14: right and bottom are one past
  // the last lit pixel.
  PaintObject object;
  object.SetOrigin(5, 6);
  object.SetSize(7, 8);
  page.AddObject(&object);
  // The page's own flag is not consulted: a page always renders.
  page.SetVisible(FALSE);
  object.SetVisible(TRUE);
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_TRUE(litExactly(*page.GetScreenBitmap(), platform::Rect{5, 6, 12, 14}));

  object.SetVisible(FALSE);
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(countLit(*page.GetScreenBitmap()), 0);
}

TEST(CLCDManager, UpdateAdvancesEveryObjectAndDrawDoesNot) {
  CLCDManager page;
  ASSERT_EQ(page.Initialize(), S_OK);
  PaintObject shown, hidden;
  hidden.SetVisible(FALSE);
  page.AddObject(&shown);
  page.AddObject(&hidden);
  page.Update(4242);
  EXPECT_EQ(shown.updates, 1);
  EXPECT_EQ(hidden.updates, 1);
  EXPECT_EQ(hidden.lastTimestamp, 4242u);
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(shown.updates, 1);
  EXPECT_EQ(shown.draws, 1);
  EXPECT_EQ(hidden.draws, 0);
}

TEST(CLCDManager, NeverGivenAnExpirationCountsAsExpired) {
  CLCDManager page;
  EXPECT_EQ(page.HasExpired(), TRUE);
  page.Update(100);
  EXPECT_EQ(page.HasExpired(), TRUE);
}

TEST(CLCDManager, ExpiresOneMillisecondAfterItsExpiration) {
  // Sums wrap on purpose. Start 0xFFFFF000 is 4096 ticks before the wrap, so adding 5000 gives
  // timestamp 904; the unsigned difference is still 5000, which is not yet expired, and 905 gives
  // 5001, which is.
  struct Case {
    uint32_t start;
    uint32_t expiration;
  };
  // Ordinary ticks, and a start 4 seconds before the tick count wraps.
  for (Case c : {Case{1000, 5000}, Case{0xFFFFF000u, 5000}, Case{0xFFFFFFFFu, 1}}) {
    ManualClock clock(c.start);
    PageProbe page;
    page.SetExpiration(c.expiration);
    EXPECT_EQ(page.startTick, c.start);
    EXPECT_EQ(page.elapsed, 0u);
    EXPECT_EQ(page.HasExpired(), FALSE) << c.start;
    page.Update(c.start + c.expiration);
    EXPECT_EQ(page.elapsed, c.expiration);
    EXPECT_EQ(page.HasExpired(), FALSE) << c.start;
    page.Update(c.start + c.expiration + 1);
    EXPECT_EQ(page.HasExpired(), TRUE) << c.start;
    // A new expiration starts the time again.
    clock.now = c.start + c.expiration + 1;
    page.SetExpiration(c.expiration);
    EXPECT_EQ(page.HasExpired(), FALSE) << c.start;
  }
}

TEST(CLCDManager, AllOnesNeverExpiresAndAnEarlierTimestampExpires) {
  ManualClock clock(50000);
  CLCDManager forever;
  forever.SetExpiration(0xFFFFFFFFu);
  // Timestamp 49999 gives the largest possible elapsed value, 0xFFFFFFFF, and even that does not
  // pass a limit of all ones.
  for (uint32_t t : {50000u, 0u, 49999u, 0xFFFFFFFFu, 50000u + 0x7FFFFFFFu}) {
    forever.Update(t);
    EXPECT_EQ(forever.HasExpired(), FALSE) << t;
  }
  CLCDManager page;
  // One below all ones is an ordinary limit, so an elapsed value of 0xFFFFFFFF exceeds it by one.
  page.SetExpiration(0xFFFFFFFEu);
  page.Update(49999);  // before the start: elapsed wraps to 0xFFFFFFFF
  EXPECT_EQ(page.HasExpired(), TRUE);
}

TEST(CLCDManager, AStartTickOfZeroCountsAsNeverSet) {
  ManualClock clock(0);
  CLCDManager page;
  page.SetExpiration(10000);
  // Only 1 of the 10000 milliseconds has passed, so the expiry comes from the zero start tick and
  // not from the limit.
  page.Update(1);
  EXPECT_EQ(page.HasExpired(), TRUE);
}

}  // namespace

}  // namespace Murmurel::test
