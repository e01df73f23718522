/*
 * Draws collections of simple painting objects on a canvas and checks which pixels light up. The
 * drawing tests place their objects, add them to a page, draw the page between begin() and end(),
 * and inspect the frame that end() returns. Together they fix the clipping, the coordinate rules,
 * the drawing order and which calls are passed on to the children.
 */
#include "lcdui/CLCDCollection.h"

#include <gtest/gtest.h>

#include "tests/support/lcdui_fixtures.h"

namespace Murmurel::test {

namespace {

class Collection : public CLCDCollection {};

// Returns the address of the object it was given, so that the call can sit inside AddObject. The
// object has to stay alive for as long as the page is drawn.
PaintObject* place(PaintObject& object, platform::Point origin, LcdSize size,
                   platform::Point logical = platform::Point{}) {
  object.SetOrigin(origin);
  object.SetSize(size);
  object.SetLogicalOrigin(logical);
  return &object;
}

TEST(CLCDCollection, ChildIsClippedToItsRectangleAndTheSurface) {
  // Origin (10, 13), size (160, 12), content 3 rows up: rows 13 to 24,
  // columns 10 to 159, however far the child paints.
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  PaintObject child;
  page.AddObject(place(child, {10, 13}, {160, 12}, {0, -3}));
  canvas.begin();
  page.OnDraw(canvas.gfx);
  // Column 10 plus width 160 would reach 170, but the surface ends at 160. The bottom edge is
  // exclusive: 13 + 12 = 25.
  EXPECT_TRUE(litExactly(canvas.end(), platform::Rect{10, 13, 160, 25}));
}

TEST(CLCDCollection, LogicalOriginMovesTheContent) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  // Content rows 0 to 3 land on page rows 10 to 13; only 13 is inside.
  PaintObject cut(platform::Rect{0, 0, 200, 4});
  page.AddObject(place(cut, {10, 13}, {160, 12}, {0, -3}));
  // Content moved right by 5: column 0 of the content is page column 25.
  PaintObject shifted(platform::Rect{0, 0, 2, 1});
  page.AddObject(place(shifted, {20, 30}, {10, 5}, {5, 0}));
  canvas.begin();
  page.OnDraw(canvas.gfx);
  const LcdScreenBitmap& frame = canvas.end();
  EXPECT_EQ(countLit(frame), 150 + 2);
  // Row 13 is lit from column 10 to 159, which makes 150 pixels.
  EXPECT_EQ(countLit(frame, platform::Rect{10, 13, 160, 14}), 150);
  EXPECT_TRUE(isLit(frame, 25, 30));
  EXPECT_TRUE(isLit(frame, 26, 30));
}

TEST(CLCDCollection, OriginIsTakenInPagePixelsAtAnyDepth) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  Collection inner;
  // The child is expected at its own (4, 3), well outside this rectangle: the inner collection
  // neither shifts its children nor clips them.
  inner.SetOrigin(50, 20);
  inner.SetSize(100, 20);
  PaintObject child;
  place(child, {4, 3}, {2, 2});
  inner.AddObject(&child);
  page.AddObject(&inner);
  canvas.begin();
  page.OnDraw(canvas.gfx);
  EXPECT_TRUE(litExactly(canvas.end(), platform::Rect{4, 3, 6, 5}));
}

TEST(CLCDCollection, HiddenOrEmptyChildLeavesNoPixelButIsUpdated) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  PaintObject hidden, noWidth, noHeight, shown;
  page.AddObject(place(hidden, {0, 0}, {20, 20}));
  page.AddObject(place(noWidth, {30, 0}, {0, 20}));
  page.AddObject(place(noHeight, {60, 0}, {20, 0}));
  page.AddObject(place(shown, {100, 10}, {3, 2}));
  hidden.SetVisible(FALSE);
  canvas.begin();
  page.OnDraw(canvas.gfx);
  EXPECT_TRUE(litExactly(canvas.end(), platform::Rect{100, 10, 103, 12}));
  // A hidden child is not asked to draw at all, rather than drawn and clipped away.
  EXPECT_EQ(hidden.draws, 0);

  // Updates do not depend on visibility or size, so a child that shows nothing still learns the
  // time.
  page.OnUpdate(1234);
  for (PaintObject* child : {&hidden, &noWidth, &noHeight, &shown}) {
    EXPECT_EQ(child->updates, 1);
    EXPECT_EQ(child->lastTimestamp, 1234u);
  }
}

TEST(CLCDCollection, LeavesNoClipAndTheViewportItFound) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  PaintObject child(platform::Rect{0, 0, 1, 1});
  page.AddObject(place(child, {10, 10}, {5, 5}, {1, 1}));
  platform::DeviceContext& dc = canvas.begin();
  // The child is not moved by this offset: its pixel lands at 10 + 1 = 11, not 13. The offset has
  // to be back afterwards, which carries the later InvertRect at (100, 30) to (102, 31).
  dc.SetViewportOrigin(platform::Point{2, 1});
  page.OnDraw(canvas.gfx);
  // Drawn at the viewport found before (2, 1), and outside the child.
  dc.InvertRect(platform::Rect{0, 0, 1, 1});
  dc.InvertRect(platform::Rect{100, 30, 101, 31});
  dc.SetViewportOrigin(platform::Point{0, 0});
  const LcdScreenBitmap& frame = canvas.end();
  EXPECT_EQ(countLit(frame), 3);
  EXPECT_TRUE(isLit(frame, 11, 11));
  EXPECT_TRUE(isLit(frame, 2, 1));
  EXPECT_TRUE(isLit(frame, 102, 31));
}

TEST(CLCDCollection, DrawsInListOrderAndDuplicatesTwice) {
  Canvas canvas;
  ASSERT_EQ(canvas.initialized, S_OK);
  Collection page;
  PaintObject lit;
  BlackObject black;
  PaintObject twice;
  page.AddObject(place(lit, {0, 0}, {10, 10}));
  black.SetOrigin(2, 2);
  black.SetSize(3, 3);
  page.AddObject(&black);  // over the lit square: a dark hole
  page.AddObject(place(twice, {50, 0}, {5, 5}));
  page.AddObject(&twice);  // inverted twice: dark again
  canvas.begin();
  page.OnDraw(canvas.gfx);
  const LcdScreenBitmap& frame = canvas.end();
  // The 10 x 10 square less the 3 x 3 hole gives 91; the object added twice cancels itself out and
  // adds nothing.
  EXPECT_EQ(countLit(frame), 100 - 9);
  EXPECT_FALSE(isLit(frame, 3, 3));
  EXPECT_TRUE(isLit(frame, 1, 1));
  EXPECT_EQ(twice.draws, 2);
}

TEST(CLCDCollection, VisibilityAndRestartReachEveryChild) {
  Collection page;
  PaintObject a, b;
  page.AddObject(&a);
  page.AddObject(&b);
  b.SetVisible(FALSE);
  page.SetVisible(FALSE);
  EXPECT_EQ(a.IsVisible(), FALSE);
  EXPECT_EQ(page.IsVisible(), FALSE);
  // Showing the page also shows b, which had been hidden on its own: a child's earlier setting is
  // not remembered.
  page.SetVisible(TRUE);
  EXPECT_EQ(a.IsVisible(), TRUE);
  EXPECT_EQ(b.IsVisible(), TRUE);
  EXPECT_EQ(page.IsVisible(), TRUE);
  page.RestartAnimation();
  EXPECT_EQ(a.restarts, 1);
  EXPECT_EQ(b.restarts, 1);
}

}  // namespace

}  // namespace Murmurel::test
