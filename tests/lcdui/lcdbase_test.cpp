/*
 * Checks the geometry and state that CLCDBase keeps for an object: its defaults, how setting the
 * size also sets the logical size, and that negative values are stored unclamped. A derived class
 * with deliberately altered setters and getter then shows that the two-number forms pass through
 * the virtual ones, so an override takes effect whichever form is called.
 */
#include "lcdui/CLCDBase.h"

#include <gtest/gtest.h>

#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

// Records which overridable forms the other forms reach.
class RoutingObject : public PaintObject {
 public:
  using CLCDBase::SetLogicalSize;
  using CLCDBase::SetOrigin;
  using CLCDBase::SetSize;
  // The added 1 makes the route visible in the stored value: (3, 4) has to come out as (4, 5).
  void SetOrigin(platform::Point point) override {
    ++originCalls;
    CLCDBase::SetOrigin(platform::Point{point.x + 1, point.y + 1});
  }
  void SetSize(const LcdSize& newSize) override {
    ++sizeCalls;
    CLCDBase::SetSize(newSize);
  }
  void SetLogicalSize(const LcdSize& newSize) override {
    ++logicalSizeCalls;
    CLCDBase::SetLogicalSize(LcdSize{newSize.width * 2, newSize.height * 2});
  }
  // Returns a reference, so the scaled size lives in a member; a local would be gone on return.
  LcdSize& GetSize() override {
    doubled = LcdSize{size.width * 10, size.height * 10};
    return doubled;
  }
  int originCalls = 0;
  int sizeCalls = 0;
  int logicalSizeCalls = 0;
  LcdSize doubled;
};

TEST(CLCDBase, StartsVisibleTransparentAndOfNoKind) {
  PaintObject object;
  EXPECT_EQ(object.Initialize(), S_OK);
  EXPECT_EQ(object.GetObjectType(), 4);
  EXPECT_EQ(object.IsVisible(), TRUE);
  EXPECT_EQ(object.GetBackgroundMode(), 1);
  EXPECT_EQ(object.GetSize(), (LcdSize{0, 0}));
  EXPECT_EQ(object.GetLogicalSize(), (LcdSize{0, 0}));
  EXPECT_EQ(object.GetOrigin().x, 0);
  EXPECT_EQ(object.GetLogicalOrigin().y, 0);
  object.SetObjectType(2);
  EXPECT_EQ(object.GetObjectType(), 2);
}

TEST(CLCDBase, SetSizeSetsTheLogicalSizeUntilChangedAlone) {
  PaintObject object;
  object.SetSize(150, 13);
  EXPECT_EQ(object.GetLogicalSize(), (LcdSize{150, 13}));
  object.SetLogicalSize(150, 20);
  EXPECT_EQ(object.GetSize(), (LcdSize{150, 13}));
  EXPECT_EQ(object.GetLogicalSize(), (LcdSize{150, 20}));
  // Setting the size again overwrites the separate logical height of 20.
  object.SetSize(LcdSize{40, 7});
  EXPECT_EQ(object.GetLogicalSize(), (LcdSize{40, 7}));
  EXPECT_EQ(object.GetWidth(), 40);
  EXPECT_EQ(object.GetHeight(), 7);
}

TEST(CLCDBase, SettersStoreNegativeValuesUnchanged) {
  PaintObject object;
  object.SetOrigin(-5, -7);
  object.SetSize(-3, -1);
  object.SetLogicalOrigin(platform::Point{-2, -9});
  EXPECT_EQ(object.GetOrigin().x, -5);
  EXPECT_EQ(object.GetOrigin().y, -7);
  EXPECT_EQ(object.GetSize(), (LcdSize{-3, -1}));
  EXPECT_EQ(object.GetLogicalOrigin().x, -2);
  EXPECT_EQ(object.GetLogicalOrigin().y, -9);
}

TEST(CLCDBase, EveryFormReachesTheOverridableOne) {
  RoutingObject object;
  object.SetOrigin(3, 4);
  EXPECT_EQ(object.originCalls, 1);
  EXPECT_EQ(object.GetOrigin().x, 4);
  EXPECT_EQ(object.GetOrigin().y, 5);

  object.SetSize(6, 7);
  EXPECT_EQ(object.sizeCalls, 1);
  // SetSize in the base goes through the virtual SetLogicalSize, whose doubling turns 6 x 7 into
  // 12 x 14.
  EXPECT_EQ(object.logicalSizeCalls, 1);
  EXPECT_EQ(object.GetLogicalSize(), (LcdSize{12, 14}));
  // Width and height come from the overridden GetSize.
  EXPECT_EQ(object.GetWidth(), 60);
  EXPECT_EQ(object.GetHeight(), 70);
}

}  // namespace

}  // namespace Murmurel::test
