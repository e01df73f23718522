// What a DrawText wrote, kept so that the same text drawn the same way
// onto the same bitmap is written again from memory. Every pixel DrawText
// touches it overwrites with a value that depends only on its arguments and
// the context's state (line boxes and glyphs in the context's colours;
// nothing is read back from the bitmap), so writing the remembered pixels
// is the same as drawing again. The page draws its four unchanged lines in
// every frame. A text is recorded at its second identical draw, so one drawn
// once (a scrolling piece at a new place) costs only the comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standin/raster_objects.h"

namespace Murmurel::platform::raster {

class FaceSize;

class TextReplays {
 public:
  // Everything a draw depends on.
  struct Request {
    std::u16string_view text;
    Rect rect;
    uint32_t format = 0;
    bool hasParams = false;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
  };
  using DrawFunction = int (*)(DcObject& dc, std::u16string_view text, Rect& rect, uint32_t format,
                               DrawTextParams* params);

  // Draws the request on dc: from memory when recorded, otherwise with
  // draw (whose result and lengthDrawn it keeps when it records).
  int Draw(DcObject& dc, const Request& what, Rect& rect, DrawTextParams* params,
           DrawFunction draw);

 private:
  struct Entry {
    // The key.
    std::u16string text;
    Rect rect{};
    uint32_t format = 0;
    bool hasParams = false;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    uint64_t bitmap = 0;
    const FaceSize* face = nullptr;
    bool underline = false;
    bool strikeOut = false;
    Color textColor = 0;
    Color backgroundColor = 0;
    int backgroundMode = 0;
    Point viewport{};
    Rect clipBox{};
    // What the draw did: its result, and the pixels of `box` it wrote
    // (mask 0xFF) with their values.
    bool recorded = false;
    int result = 0;
    uint32_t lengthDrawn = 0;
    Rect box{};
    std::vector<uint8_t> mask;
    std::vector<uint8_t> values;
  };

  bool Matches(const Entry& e, const DcObject& dc, const Request& what) const;
  void Remember(Entry& e, const DcObject& dc, const Request& what) const;
  void Record(Entry& e, DcObject& dc, const Request& what, DrawTextParams* params,
              DrawFunction draw);
  void Apply(const Entry& e, BitmapObject& bitmap) const;

  static constexpr size_t kEntries = 8;
  Entry entries_[kEntries];
  size_t next_ = 0;
  // Two bitmaps like the context's, for recording.
  BitmapObject scratch_[2];
};

}  // namespace Murmurel::platform::raster
