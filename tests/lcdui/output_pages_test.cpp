// Which page the output sends, and with which priority: the active page,
// locking, and the replacement of an expired page in list order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "lcdclient/page_priority.h"
#include "tests/support/output_fixture.h"

namespace Murmurel::test {
namespace {

constexpr uint32_t kNever = 0xFFFFFFFFu;
constexpr uint32_t kAlert = Murmurel::kPriorityAlert;

class OutputPagesTest : public OutputTest {
 protected:
  // A further page, initialised and never expiring, added after page 0.
  OutputTestPage& AddedPage(int number) {
    extra_.push_back(std::make_unique<OutputTestPage>(number));
    OutputTestPage& added = *extra_.back();
    EXPECT_EQ(added.Initialize(), S_OK);
    added.SetExpiration(kNever);
    output.AddPage(&added);
    return added;
  }

  // Sends one frame and says which page it showed and at what priority.
  std::pair<int, uint32_t> Shown() {
    Pass();
    Murmurel::sim::lcdFrameInfo frame = LastFrame();
    return {shownPage(frame), frame.priority};
  }

 private:
  std::vector<std::unique_ptr<OutputTestPage>> extra_;
};

TEST_F(OutputPagesTest, ActivePageGoesOutWithThePriorityWordUnchanged) {
  EXPECT_EQ(Shown(), std::make_pair(0, 128u)) << "128 until set";
  output.SetPriority(kAlert);
  EXPECT_EQ(Shown(), std::make_pair(0, kAlert));
  output.SetPriority(0x12345678u);
  EXPECT_EQ(Shown(), std::make_pair(0, 0x12345678u));
}

TEST_F(OutputPagesTest, WithoutActivePageTheDarkOwnSurfaceGoesOutAtPriorityZero) {
  output.SetPriority(kAlert);
  output.UnlockPage();
  Pass();
  Murmurel::sim::lcdFrameInfo frame = LastFrame();
  EXPECT_EQ(frame.priority, 0u);
  EXPECT_EQ(frame.format, kLcdBitmapFormat);
  EXPECT_EQ(shownPage(frame), -1) << "every pixel dark";
  EXPECT_EQ(output.GetScreenBitmap(), static_cast<CLCDManager&>(output).GetScreenBitmap())
      << "the output's own record";

  output.LockPage(&page);
  EXPECT_EQ(Shown(), std::make_pair(0, kAlert)) << "the stored priority is back with a page";
}

TEST_F(OutputPagesTest, LockingAndActivatingFollowThePageStates) {
  OutputTestPage& one = AddedPage(1);
  OutputTestPage& two = AddedPage(2);
  ASSERT_EQ(Shown().first, 0) << "page 0 is locked";

  output.LockPage(&one);
  EXPECT_EQ(Shown().first, 0) << "a second lock changes nothing";
  output.ActivatePage(&one);
  EXPECT_EQ(Shown().first, 0) << "nor does activating while locked";
  output.UnlockPage();
  EXPECT_EQ(Shown(), std::make_pair(-1, 0u)) << "unlocking leaves no page active";

  output.ActivatePage(&one);
  EXPECT_EQ(Shown().first, 1);
  output.ActivatePage(&two);
  EXPECT_EQ(Shown().first, 2) << "an unlocked page can be replaced";
  output.LockPage(&one);
  EXPECT_EQ(Shown().first, 1) << "locking from unlocked takes the new page";
  output.ActivatePage(&two);
  EXPECT_EQ(Shown().first, 1);
}

// Pages 0 to n-1, added in that order, each with an expiration in
// milliseconds from the fixed clock's start (kUnset: never given one, so
// expired); one of them locked. Time then moves on by `advance`.
constexpr int64_t kUnset = -1;

struct ExpiryCase {
  const char* name;
  std::vector<int64_t> expirations;
  int locked;
  uint32_t advance;
  int shown;  // -1: none active
};

class OutputExpiryTest : public OutputTest, public ::testing::WithParamInterface<ExpiryCase> {
 protected:
  OutputExpiryTest() { withDefaultPage = false; }
};

TEST_P(OutputExpiryTest, ExpiredPageIsReplacedByTheFirstUnexpiredInListOrder) {
  const ExpiryCase& c = GetParam();
  std::vector<std::unique_ptr<OutputTestPage>> pages;
  for (size_t i = 0; i < c.expirations.size(); ++i) {
    pages.push_back(std::make_unique<OutputTestPage>(static_cast<int>(i)));
    ASSERT_EQ(pages.back()->Initialize(), S_OK);
    if (c.expirations[i] != kUnset)
      pages.back()->SetExpiration(static_cast<uint32_t>(c.expirations[i]));
    output.AddPage(pages.back().get());
  }
  output.SetPriority(kAlert);
  output.LockPage(pages[static_cast<size_t>(c.locked)].get());
  Pass();
  ASSERT_EQ(shownPage(LastFrame()), c.locked);

  clock.now += c.advance;
  Pass();
  Murmurel::sim::lcdFrameInfo frame = LastFrame();
  EXPECT_EQ(shownPage(frame), c.shown);
  EXPECT_EQ(frame.priority, c.shown < 0 ? 0u : kAlert);

  // A replacement, or none, is never locked.
  EXPECT_EQ(output.locked(), c.shown == c.locked ? TRUE : FALSE);
  output.UnlockPage();  // the pages go before the fixture's output
}

const ExpiryCase kExpiries[] = {
    {"LockedPageStaysUpToItsExpiration", {100, kNever}, 0, 100, 0},
    {"LockedPageIsReplacedOneMillisecondLater", {100, kNever}, 0, 101, 1},
    {"PagesNeverGivenAnExpirationAreSkipped", {100, kUnset, kNever, kNever}, 0, 101, 2},
    {"TheFirstInTheListWinsNotTheNext", {kNever, kUnset, 100, kNever}, 2, 101, 0},
    {"AllExpiredLeavesNoneActive", {100, kUnset, kUnset}, 0, 101, -1},
    {"NeverEndingPageOutlastsAnyTime", {kNever, kNever}, 0, 0x7FFFFFFFu, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputExpiryTest, ::testing::ValuesIn(kExpiries),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(OutputPagesTest, UpdateAdvancesOnlyTheActivePage) {
  OutputTestPage& one = AddedPage(1);
  one.SetExpiration(100);
  page.SetExpiration(100);
  clock.now += 500;
  Pass();
  // Page 0 ran out while shown; page 1 was never advanced, so by its own
  // count no time has passed and it takes over.
  EXPECT_EQ(shownPage(LastFrame()), 1);
  EXPECT_EQ(one.HasExpired(), FALSE);
}

}  // namespace
}  // namespace Murmurel::test
