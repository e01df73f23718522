// A page draws again only what changed since its last draw. Its frames must
// be those of a whole new frame: each check here draws the same page twice,
// once kept from frame to frame and once drawn whole, and compares every
// pixel. Both builds (GDI under Wine on Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "lcdclient/LcdRecords.h"
#include "lcdui/CLCDIcon.h"
#include "lcdui/CLCDManager.h"
#include "lcdui/CLCDStreamingText.h"
#include "lcdui/CLCDText.h"
#include "tests/support/frame_text.h"
#include "tests/support/laid_out_page.h"
#include "tests/support/manual_clock.h"

namespace Murmurel::test {

namespace {

std::vector<uint8_t> pixelsOf(const LcdScreenBitmap* frame) {
  if (frame == nullptr) return {};
  return std::vector<uint8_t>(frame->pixels, frame->pixels + sizeof frame->pixels);
}

// Frames as text, so that a difference shows which rows differ.
void expectSameFrame(const std::vector<uint8_t>& kept, const std::vector<uint8_t>& whole,
                     const std::string& what) {
  ASSERT_EQ(kept.size(), sizeof(LcdScreenBitmap::pixels)) << what;
  ASSERT_EQ(whole.size(), kept.size()) << what;
  if (kept == whole) return;
  LcdScreenBitmap a, b;
  std::memcpy(a.pixels, kept.data(), kept.size());
  std::memcpy(b.pixels, whole.data(), whole.size());
  ADD_FAILURE() << what << ": the kept frame differs from a whole one\n"
                << frameTextDiff(frameText(b), frameText(a));
}

// Texts as on a busy page; line 3 (index 2) changes most.
constexpr const char16_t* kStart[4] = {
    u"Murmurel Community Server - Main",
    u"Lobby / Gaming / Squad Channel (17)",
    u"Alice Bob Carol Dave (Eve Frank Gina)",
    u"+Hank -Ivan +Judy <+Kate> <-Liam> <+Mona>",
};

void fill(LaidOutPage& page) {
  for (size_t line = 0; line < 4; ++line) page.setLine(line, kStart[line]);
  page.showIcons(true, true);
}

CLCDText& lineOf(LaidOutPage& page, size_t line) {
  return *dynamic_cast<CLCDText*>(page.layout().lines.at(line));
}

struct ChangeCase {
  const char* name;
  std::function<void(LaidOutPage&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class PartialDraw : public ::testing::TestWithParam<ChangeCase> {};

// The applet's page drawn, changed and drawn again against a fresh page that
// gets the same texts and the same change and draws once, whole.
TEST_P(PartialDraw, OneChangeGivesTheFrameOfAWholeDraw) {
  LaidOutPage kept;
  LaidOutPage whole;
  ASSERT_TRUE(kept.ready());
  ASSERT_TRUE(whole.ready());
  fill(kept);
  ASSERT_NE(kept.draw(), nullptr);
  // A second unchanged frame between, as most passes are.
  ASSERT_NE(kept.draw(), nullptr);
  GetParam().change(kept);
  const std::vector<uint8_t> keptFrame = pixelsOf(kept.draw());
  fill(whole);
  GetParam().change(whole);
  expectSameFrame(keptFrame, pixelsOf(whole.draw()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    LaidOutPage, PartialDraw,
    ::testing::Values(
        ChangeCase{"nothing", [](LaidOutPage&) {}},
        ChangeCase{"line 3 text",
                   [](LaidOutPage& p) { p.setLine(2, u"Alice Bob Carol (Dave Eve Frank Gina)"); }},
        // Line 2's rectangle meets line 3's and both icons of the column.
        ChangeCase{"line 2 text", [](LaidOutPage& p) { p.setLine(1, u"Lobby (3)"); }},
        ChangeCase{"line 4 emptied", [](LaidOutPage& p) { p.setLine(3, u""); }},
        ChangeCase{"speaker icon hidden", [](LaidOutPage& p) { p.showIcons(true, false); }},
        ChangeCase{"all icons hidden", [](LaidOutPage& p) { p.showIcons(false, false); }},
        ChangeCase{"line 3 hidden",
                   [](LaidOutPage& p) { p.lcd().SetObjectVisible(p.layout().lines[2], FALSE); }},
        ChangeCase{"line 1 moved",
                   [](LaidOutPage& p) { p.lcd().SetObjectOrigin(p.layout().lines[0], 30, 5); }},
        ChangeCase{"icon moved onto line 4",
                   [](LaidOutPage& p) { p.lcd().SetObjectOrigin(p.layout().channelIcon, 60, 30); }},
        // Inverting reads the pixels below, drawn by the objects before.
        ChangeCase{"line 3 inverted", [](LaidOutPage& p) { lineOf(p, 2).SetInverted(TRUE); }},
        ChangeCase{"line 2 centred", [](LaidOutPage& p) { lineOf(p, 1).SetAlignment(1); }},
        ChangeCase{"line 4 bold", [](LaidOutPage& p) { lineOf(p, 3).SetFontWeight(700); }},
        ChangeCase{"line 1 margin", [](LaidOutPage& p) { lineOf(p, 0).SetLeftMargin(9); }},
        ChangeCase{"two lines at once",
                   [](LaidOutPage& p) {
                     p.setLine(0, u"Other Server");
                     p.setLine(3, u"+Nina");
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) {
      std::string name = param.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// Seeded churn of texts, icons, places and inversion, each frame of the
// kept page against the same page drawn whole.
TEST(PartialDrawChurn, EveryFrameIsTheWholeFrame) {
  LaidOutPage kept;
  LaidOutPage whole;
  ASSERT_TRUE(kept.ready());
  ASSERT_TRUE(whole.ready());
  const char16_t* texts[] = {u"",
                             u"Alice",
                             u"Alice Bob (Carol)",
                             u"+Dave -Eve",
                             u"A line that is far too long for the page to hold",
                             u"Lobby (3)"};
  std::mt19937 random(23);
  auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  fill(kept);
  fill(whole);
  for (int frame = 0; frame < 300; ++frame) {
    // Most frames change one thing at most, as the passes do.
    const uint32_t what = pick(10);
    const size_t line = pick(4);
    for (LaidOutPage* page : {&kept, &whole}) {
      std::mt19937 same = random;  // both pages get the same values
      auto choose = [&same](uint32_t n) { return static_cast<uint32_t>(same() % n); };
      switch (what) {
        case 0:
        case 1:
        case 2:
        case 3:
          page->setLine(line, texts[choose(6)]);
          break;
        case 4: {
          const bool column = choose(2) == 0;
          const bool speaker = choose(2) == 0;
          page->showIcons(column, speaker);
          break;
        }
        case 5:
          page->lcd().SetObjectOrigin(page->layout().lines[line],
                                      static_cast<int32_t>(choose(40)) - 10,
                                      static_cast<int32_t>(choose(40)) - 5);
          break;
        case 6:
          lineOf(*page, line).SetInverted(choose(2) == 0 ? TRUE : FALSE);
          break;
        default:
          break;
      }
    }
    random.discard(3);
    whole.lcd().Invalidate();
    const std::vector<uint8_t> keptFrame = pixelsOf(kept.draw());
    expectSameFrame(keptFrame, pixelsOf(whole.draw()), "frame " + std::to_string(frame));
    if (HasFailure()) return;
  }
}

// A page whose surface a test can write into behind the page's back.
class SurfaceProbe : public CLCDManager {
 public:
  uint8_t& pixel(int x, int y) { return gfx.GetHBITMAP()->Bits()[y * kLcdWidth + x]; }
};

std::unique_ptr<CLCDText> textAt(int32_t x, int32_t y, const char16_t* text) {
  auto line = std::make_unique<CLCDText>();
  line->Initialize();
  line->SetFontFaceName(u"Microsoft Sans Serif");
  line->SetBackgroundMode(platform::kOpaque);
  line->SetOrigin(x, y);
  line->SetSize(150, 13);
  line->SetText(text);
  return line;
}

// Marks written into the surface show which pixels a draw wrote: none when
// nothing changed, and only those of the changed object's part of the page.
TEST(PartialDrawSurface, OnlyTheChangedObjectsPartOfThePageIsWritten) {
  SurfaceProbe page;
  ASSERT_EQ(page.Initialize(), S_OK);
  std::unique_ptr<CLCDText> top = textAt(0, 0, u"Top");
  std::unique_ptr<CLCDText> bottom = textAt(0, 20, u"Bottom");
  page.AddObject(top.get());
  page.AddObject(bottom.get());
  ASSERT_EQ(page.Draw(), S_OK);
  // Right of both words, dark after the draw; and below both objects.
  const int markX = 140;
  ASSERT_EQ(page.pixel(markX, 5), 0);
  ASSERT_EQ(page.pixel(markX, 25), 0);
  ASSERT_EQ(page.pixel(markX, 40), 0);
  page.pixel(markX, 5) = 0xFF;
  page.pixel(markX, 25) = 0xFF;
  page.pixel(markX, 40) = 0xFF;

  top->SetText(u"Top");  // the text it holds: no change
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(page.pixel(markX, 5), 0xFF);
  EXPECT_EQ(page.pixel(markX, 25), 0xFF);

  bottom->SetText(u"Bottom changed");
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(page.pixel(markX, 5), 0xFF) << "the unchanged line was drawn again";
  EXPECT_EQ(page.pixel(markX, 25), 0) << "the changed line was not drawn again";
  EXPECT_EQ(page.pixel(markX, 40), 0xFF) << "more than the changed line was drawn";

  page.Invalidate();
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(page.pixel(markX, 5), 0);
  EXPECT_EQ(page.pixel(markX, 40), 0);
}

// An object added after a draw is drawn, and so is the page again after
// its surface was made anew.
TEST(PartialDrawSurface, AnAddedObjectAndANewSurfaceDrawAll) {
  SurfaceProbe page;
  ASSERT_EQ(page.Initialize(), S_OK);
  std::unique_ptr<CLCDText> top = textAt(0, 0, u"Top");
  page.AddObject(top.get());
  ASSERT_EQ(page.Draw(), S_OK);
  std::unique_ptr<CLCDText> bottom = textAt(0, 20, u"Bottom");
  page.AddObject(bottom.get());
  ASSERT_EQ(page.Draw(), S_OK);
  const std::string withBoth = frameText(*page.GetScreenBitmap());
  page.Shutdown();
  ASSERT_EQ(page.Initialize(), S_OK);
  ASSERT_EQ(page.Draw(), S_OK);
  EXPECT_EQ(frameTextDiff(withBoth, frameText(*page.GetScreenBitmap())), "");
  EXPECT_NE(frameText(*page.GetScreenBitmap()).find('#', 20 * (kLcdWidth + 1)), std::string::npos);
}

// A scrolling line over a static one and an icon-sized object, page kept
// against page drawn whole, through the start delay, jumps, a new text and
// a change of the static line: the scroll's timing must not change either.
TEST(PartialDrawScrolling, AScrollingLineKeepsItsFramesAndItsTiming) {
  ManualClock clock;
  struct scrollingPage {
    CLCDManager page;
    std::unique_ptr<CLCDStreamingText> scrolling = std::make_unique<CLCDStreamingText>();
    std::unique_ptr<CLCDText> below = textAt(10, 8, u"Below the line");
    scrollingPage() {
      page.Initialize();
      scrolling->Initialize();
      scrolling->SetFontFaceName(u"Microsoft Sans Serif");
      scrolling->SetOrigin(0, 4);
      scrolling->SetSize(120, 13);
      scrolling->SetLogicalOrigin(0, -2);
      scrolling->SetText(u"A text far too long for its object, so it scrolls along");
      page.AddObject(below.get());
      page.AddObject(scrolling.get());
    }
  };
  scrollingPage kept;
  scrollingPage whole;
  int framesThatChanged = 0;
  std::vector<uint8_t> previous;
  for (int frame = 0; frame < 240; ++frame) {
    clock.now += 50;
    if (frame == 100) {
      for (scrollingPage* p : {&kept, &whole}) p->below->SetText(u"Changed below");
    }
    if (frame == 150) {
      for (scrollingPage* p : {&kept, &whole}) p->scrolling->SetText(u"Short");
    }
    if (frame == 180) {
      for (scrollingPage* p : {&kept, &whole}) {
        p->scrolling->SetText(u"Long again, and again far too long for the object to hold");
      }
    }
    for (scrollingPage* p : {&kept, &whole}) p->page.Update(clock.now);
    whole.page.Invalidate();
    ASSERT_EQ(kept.page.Draw(), S_OK);
    ASSERT_EQ(whole.page.Draw(), S_OK);
    const std::vector<uint8_t> keptFrame = pixelsOf(kept.page.GetScreenBitmap());
    expectSameFrame(keptFrame, pixelsOf(whole.page.GetScreenBitmap()),
                    "frame " + std::to_string(frame));
    if (HasFailure()) return;
    if (!previous.empty() && keptFrame != previous) ++framesThatChanged;
    previous = keptFrame;
  }
  // It did scroll: about a jump a second after the delays, and the changes.
  EXPECT_GE(framesThatChanged, 8);
}

}  // namespace

}  // namespace Murmurel::test
