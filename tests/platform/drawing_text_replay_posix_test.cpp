// The Linux raster writes a text drawn again the same way from what its
// earlier draw wrote. Over any background, and after any change of what
// the draw depends on, the frame must be exactly the one a context that
// never drew before makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/drawing_surface.h"

namespace Murmurel::test {

namespace {

using platform::DrawTextParams;
using platform::Font;
using platform::LogFont;
using platform::Point;
using platform::Rect;
namespace tf = platform::textformat;

LogFont Description(int32_t height, bool underline = false) {
  LogFont lf;
  lf.height = height;
  lf.underline = underline ? 1 : 0;
  std::u16string_view face = u"Microsoft Sans Serif";
  std::copy(face.begin(), face.end(), lf.faceName);
  return lf;
}

// What a draw depends on, besides the text.
struct DrawState {
  bool opaque = true;
  platform::Color text = platform::MakeColor(255, 255, 255);
  platform::Color background = platform::MakeColor(0, 0, 0);
  bool clipped = false;
  Rect clip{};
  Point viewport{0, 0};
  Rect rect{0, 0, 160, 13};
  uint32_t format = tf::NoPrefix | tf::SingleLine;
  int32_t leftMargin = 0;
  bool underline = false;
  int32_t height = -11;
};

// A surface with its own font, drawn on as the LCD kit draws.
class Drawer {
 public:
  Drawer()
      : font_(Font::Create(Description(-11))),
        underlined_(Font::Create(Description(-11, true))),
        large_(Font::Create(Description(-15))) {}
  ~Drawer() {
    if (previous_) surface_.Dc().RestoreFont(previous_);
  }

  bool IsValid() const { return surface_.IsValid() && font_.IsValid() && underlined_.IsValid(); }

  // A background of inverted boxes, the same for every seed on any surface.
  void Background(uint32_t seed) {
    surface_.Dc().SetViewportOrigin(Point{0, 0});
    surface_.Dc().RemoveClip();
    surface_.Dc().FillRectBlack(Rect{0, 0, 160, 43});
    std::mt19937 random(seed);
    for (int i = 0; i < 12; ++i) {
      const auto x = static_cast<int32_t>(random() % 160);
      const auto y = static_cast<int32_t>(random() % 43);
      surface_.Dc().InvertRect(Rect{x, y, x + static_cast<int32_t>(random() % 40),
                                    y + static_cast<int32_t>(random() % 12)});
    }
  }

  int Draw(std::u16string_view text, const DrawState& state, uint32_t* lengthDrawn) {
    platform::DeviceContext& dc = surface_.Dc();
    const Font& font = state.underline ? underlined_ : state.height != -11 ? large_ : font_;
    platform::SelectionToken token = dc.SelectFont(font);
    if (!previous_) previous_ = token;
    dc.SetBackgroundMode(state.opaque ? platform::kOpaque : platform::kTransparent);
    dc.SetTextColor(state.text);
    dc.SetBackgroundColor(state.background);
    dc.SetViewportOrigin(state.viewport);
    if (state.clipped) {
      dc.SetClipRect(state.clip);
    } else {
      dc.RemoveClip();
    }
    DrawTextParams params;
    params.leftMargin = state.leftMargin;
    Rect rect = state.rect;
    const int height = dc.DrawText(text, rect, state.format, &params);
    *lengthDrawn = params.lengthDrawn;
    return height;
  }

  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 43; ++y) {
      for (int32_t x = 0; x < 160; ++x) pixels.push_back(surface_.At(x, y));
    }
    return pixels;
  }

 private:
  Surface surface_{160, 43};
  Font font_;
  Font underlined_;
  Font large_;
  platform::SelectionToken previous_ = nullptr;
};

// The frame, height and drawn length of one draw by a fresh context.
struct Outcome {
  std::vector<uint8_t> frame;
  int height = 0;
  uint32_t lengthDrawn = 0;
};

Outcome Fresh(std::u16string_view text, const DrawState& state, uint32_t seed) {
  Drawer once;
  EXPECT_TRUE(once.IsValid());
  once.Background(seed);
  Outcome result;
  result.height = once.Draw(text, state, &result.lengthDrawn);
  result.frame = once.Frame();
  return result;
}

DrawState With(void (*change)(DrawState&)) {
  DrawState state;
  change(state);
  return state;
}

struct ReplayCase {
  const char* name;
  DrawState state;
};

const ReplayCase kCases[] = {
    {"opaque", DrawState{}},
    {"transparent", With([](DrawState& s) { s.opaque = false; })},
    {"other colours", With([](DrawState& s) {
       s.text = platform::MakeColor(0, 0, 0);
       s.background = platform::MakeColor(255, 255, 255);
     })},
    {"clipped", With([](DrawState& s) {
       s.clipped = true;
       s.clip = Rect{20, 2, 90, 9};
     })},
    {"moved by the viewport", With([](DrawState& s) {
       s.viewport = Point{16, 24};
     })},
    {"logical origin up", With([](DrawState& s) {
       s.viewport = Point{10, -3};
     })},
    {"centred", With([](DrawState& s) { s.format = tf::NoPrefix | tf::SingleLine | tf::Center; })},
    {"not clipped", With([](DrawState& s) {
       s.rect = Rect{100, 30, 120, 36};
       s.format = tf::NoPrefix | tf::SingleLine | tf::NoClip;
     })},
    {"word wrap", With([](DrawState& s) {
       s.rect = Rect{0, 0, 70, 43};
       s.format = tf::WordBreak;
     })},
    {"prefix and margin", With([](DrawState& s) {
       s.format = tf::SingleLine;
       s.leftMargin = 7;
     })},
    {"underlined font", With([](DrawState& s) { s.underline = true; })},
};

TEST(RasterTextReplay, ADrawRepeatedOverAnyBackgroundIsTheFreshDraw) {
  const std::u16string text = u"Gr\u00fc&n Lobby (17) +Alice, -Bob <+Carol(R CA)>";
  for (const ReplayCase& c : kCases) {
    Drawer repeated;
    ASSERT_TRUE(repeated.IsValid());
    // The first draw is remembered, the second recorded, the later ones
    // written from the record; each over another background.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      repeated.Background(seed);
      uint32_t length = 0;
      const int height = repeated.Draw(text, c.state, &length);
      const Outcome fresh = Fresh(text, c.state, seed);
      ASSERT_EQ(height, fresh.height) << c.name << ", draw " << seed;
      ASSERT_EQ(length, fresh.lengthDrawn) << c.name << ", draw " << seed;
      ASSERT_EQ(repeated.Frame(), fresh.frame) << c.name << ", draw " << seed;
    }
  }
}

// After a draw has been recorded, a change of any one thing it depends on
// draws anew, and a text changed in one character too.
TEST(RasterTextReplay, AChangedDrawIsNotTakenForARecordedOne) {
  const std::u16string text = u"Murmurel Community Server (200)";
  for (const ReplayCase& c : kCases) {
    Drawer repeated;
    ASSERT_TRUE(repeated.IsValid());
    uint32_t length = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      repeated.Background(seed);
      repeated.Draw(text, DrawState{}, &length);
    }
    repeated.Background(9);
    const int height = repeated.Draw(text, c.state, &length);
    const Outcome fresh = Fresh(text, c.state, 9);
    EXPECT_EQ(height, fresh.height) << c.name;
    EXPECT_EQ(repeated.Frame(), fresh.frame) << c.name;
  }
  Drawer repeated;
  uint32_t length = 0;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    repeated.Background(seed);
    repeated.Draw(text, DrawState{}, &length);
  }
  const std::u16string other = u"Murmurel Community Server (201)";
  repeated.Background(5);
  repeated.Draw(other, DrawState{}, &length);
  EXPECT_EQ(repeated.Frame(), Fresh(other, DrawState{}, 5).frame);
  DrawState larger;
  larger.height = -15;
  repeated.Background(6);
  repeated.Draw(text, larger, &length);
  EXPECT_EQ(repeated.Frame(), Fresh(text, larger, 6).frame);
}

}  // namespace

}  // namespace Murmurel::test
