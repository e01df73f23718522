// Soft-button words read after each sent frame become button-down and
// button-up events for the active page, in the order of the masks 1, 2, 4, 8.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lcdclient/LcdClient.h"
#include "tests/support/output_fixture.h"

namespace Murmurel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One scripted answer to a soft-button read. A result of 0 is success; any other value is an error
// code, and the word still counts as what the read left behind.
struct ButtonRead {
  uint32_t word;
  uint32_t result;
};

// One pass per read, so each frame's read takes the next word.
struct ButtonCase {
  const char* name;
  std::vector<ButtonRead> reads;
  // Expected events for all reads together, in order, written as "down" or "up" and the button's
  // mask.
  std::vector<std::string> events;
  uint32_t stored;  // the output's button word after the last read
};

class OutputButtonsTest : public OutputTest {};

class OutputButtonTableTest : public OutputTest,
                              public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(OutputButtonTableTest, ChangesBecomeEventsInMaskOrder) {
  const ButtonCase& c = GetParam();
  // All answers are queued before the first pass, and each pass then takes one. The count checked
  // below would differ if a frame read twice or not at all.
  for (const ButtonRead& read : c.reads) manager().queueButtonRead(read.word, read.result);
  for (size_t i = 0; i < c.reads.size(); ++i) Pass();
  EXPECT_EQ(manager().buttonReads().size(), c.reads.size()) << "one read per frame";
  EXPECT_THAT(page.events, ElementsAreArray(c.events));
  EXPECT_EQ(output.buttonWord(), c.stored);
}

// Events come from the bits that differ between the stored word and the new one, checked from mask
// 1 up to 8. Going from 0x8 to 0x1 changes both bits, so "down 1" comes before "up 8". Bits above
// 0xF are stored but make no event: 0x30 to 0x31 gives just "down 1". A failed read goes the same
// way, so 0x3 followed by 0x1 with error 31 still gives "up 2".
const ButtonCase kButtonCases[] = {
    {"TwoPressedBetweenReads", {{0x5, 0}}, {"down 1", "down 4"}, 0x5},
    {"ReleaseOneWhilePressingAnother", {{0x1, 0}, {0x2, 0}}, {"down 1", "up 1", "down 2"}, 0x2},
    {"MaskOrderNotTheOrderOfChange", {{0x8, 0}, {0x1, 0}}, {"down 8", "down 1", "up 8"}, 0x1},
    {"AllFourDownAndUp",
     {{0xF, 0}, {0x0, 0}},
     {"down 1", "down 2", "down 4", "down 8", "up 1", "up 2", "up 4", "up 8"},
     0x0},
    {"HeldButtonIsOneEvent", {{0x2, 0}, {0x2, 0}, {0x2, 0}}, {"down 2"}, 0x2},
    {"BitsOutsideTheButtonsAreStoredButSilent", {{0x30, 0}}, {}, 0x30},
    {"OutsideBitsChangingAloneStaySilent", {{0x10, 0}, {0x80000020u, 0}}, {}, 0x80000020u},
    {"OutsideBitsBesideAButton", {{0x30, 0}, {0x31, 0}, {0x01, 0}}, {"down 1"}, 0x01},
    {"FailedReadLeavingNothingReleasesEveryButton",
     {{0x3, 0}, {0x0, kLcdDeviceNotConnected}},
     {"down 1", "down 2", "up 1", "up 2"},
     0x0},
    {"FailedReadCountsWithTheWordItLeft", {{0x3, 0}, {0x1, 31}}, {"down 1", "down 2", "up 2"}, 0x1},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputButtonTableTest, ::testing::ValuesIn(kButtonCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(OutputButtonsTest, NoReadFollowsAFailedSend) {
  struct {
    uint32_t code;
    const char* what;
  } failures[] = {{kLcdDeviceNotConnected, "device gone"}, {31, "another error"}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    Pass();
    // Counted after a good pass, which also reopens the device that the previous round's failure
    // closed. The failed pass must then add no read.
    size_t reads = manager().buttonReads().size();
    manager().failNext(sim::lcdsimOpUpdateBitmap, failure.code);
    Pass();
    EXPECT_EQ(manager().buttonReads().size(), reads);
    EXPECT_EQ(output.IsOpened(), FALSE);
  }
}

TEST_F(OutputButtonsTest, ButtonHeldAcrossALostDeviceIsReportedDownAgain) {
  manager().queueButtonRead(0x1);
  Pass();
  ASSERT_THAT(page.events, ElementsAre("down 1"));

  // The failed send skips the read, so the word stays 0x1 and no "up 1" is made. Reopening clears
  // the word, and the next read of 0x1 is therefore a change from 0 and a new press.
  manager().failNext(sim::lcdsimOpUpdateBitmap, kLcdDeviceNotConnected);
  Pass();
  EXPECT_EQ(output.buttonWord(), 0x1u) << "kept until the device is reopened";

  manager().queueButtonRead(0x1);
  Pass();  // reopens, sends, reads the button still held
  EXPECT_THAT(page.events, ElementsAre("down 1", "down 1")) << "no up for the lost press";
}

TEST_F(OutputButtonsTest, ReopeningStartsFromNoButtons) {
  manager().queueButtonRead(0x3);
  Pass();
  manager().failNext(sim::lcdsimOpUpdateBitmap, kLcdDeviceNotConnected);
  Pass();
  // Update alone reopens the device. A whole pass would also draw and read, and that read could
  // hide the cleared word.
  output.Update(clock.now);
  ASSERT_EQ(output.IsOpened(), TRUE);
  EXPECT_EQ(output.buttonWord(), 0u);
}

TEST_F(OutputButtonsTest, WithoutActivePageChangesAreStoredAndDropped) {
  // With no page locked, the press is stored but goes nowhere. Once the page is back, reading 0x1
  // again is no change, and reading 0x0 gives an "up 1" for which the page saw no press.
  output.UnlockPage();
  manager().queueButtonRead(0x1);
  Pass();
  EXPECT_EQ(output.buttonWord(), 0x1u);
  output.LockPage(&page);
  manager().queueButtonRead(0x1);
  manager().queueButtonRead(0x0);
  Pass();
  Pass();
  EXPECT_THAT(page.events, ElementsAre("up 1")) << "the press went to no page";
}

}  // namespace
}  // namespace Murmurel::test
