/*
 * Keeps the pixels of small text draws so that an identical later draw is copied from memory. Draw
 * is the entry point: it looks for an entry whose key equals the request and the context's state.
 * A new key is drawn and remembered, its second draw is also recorded on two scratch bitmaps, and
 * later ones only go through Apply. The entries form a ring that Remember fills in turn.
 */
#include "platform/standin/raster_text_replay.h"

#include <cstring>

#include "platform/standin/raster_fonts.h"
#include "platform/standin/raster_spans.h"

namespace Murmurel::platform::raster {

namespace {

// Bitmaps larger than this are drawn directly: recording one takes two
// copies of it.
constexpr int64_t kLargestRecorded = 65536;

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Where the draw may write: the clip box, cut by the rectangle unless the
// text is not clipped (as DrawText itself cuts).
Rect WritableBox(const DcObject& dc, const Rect& rect, uint32_t format) {
  // The clip box is in device coordinates, so the rectangle goes through ToDevice before the two
  // are cut.
  Rect box = ClipBox(dc);
  if ((format & textformat::NoClip) == 0) box = Intersect(box, ToDevice(dc, rect));
  return box;
}

}  // namespace

// Needs a bitmap and a font selected into dc, since both are dereferenced. The text comes last:
// the equal sizes tested just before it keep memcmp inside both buffers.
bool TextReplays::Matches(const Entry& e, const DcObject& dc, const Request& what) const {
  return e.bitmap == dc.bitmap->serial && e.face == dc.font->face &&
         e.underline == (dc.font->description.underline != 0) &&
         e.strikeOut == (dc.font->description.strikeOut != 0) && e.format == what.format &&
         SameRect(e.rect, what.rect) && e.hasParams == what.hasParams &&
         e.leftMargin == what.leftMargin && e.rightMargin == what.rightMargin &&
         e.textColor == dc.textColor && e.backgroundColor == dc.backgroundColor &&
         e.backgroundMode == dc.backgroundMode && e.viewport.x == dc.viewport.x &&
         e.viewport.y == dc.viewport.y && SameRect(e.clipBox, ClipBox(dc)) &&
         e.text.size() == what.text.size() &&
         std::memcmp(e.text.data(), what.text.data(), what.text.size() * sizeof(char16_t)) == 0;
}

void TextReplays::Remember(Entry& e, const DcObject& dc, const Request& what) const {
  e.text.assign(what.text);
  e.rect = what.rect;
  e.format = what.format;
  e.hasParams = what.hasParams;
  e.leftMargin = what.leftMargin;
  e.rightMargin = what.rightMargin;
  e.bitmap = dc.bitmap->serial;
  e.face = dc.font->face;
  e.underline = dc.font->description.underline != 0;
  e.strikeOut = dc.font->description.strikeOut != 0;
  e.textColor = dc.textColor;
  e.backgroundColor = dc.backgroundColor;
  e.backgroundMode = dc.backgroundMode;
  e.viewport = dc.viewport;
  e.clipBox = ClipBox(dc);
  // The slot may still hold the mask and values of an older text. Clearing the flag keeps Apply
  // away from them until Record replaces them.
  e.recorded = false;
}

// The same draw on two copies of the bitmap, one all 0x00 and one all 0xFF:
// a pixel the draw writes holds the same value in both, one it leaves holds
// what each copy held.
void TextReplays::Record(Entry& e, DcObject& dc, const Request& what, DrawTextParams* params,
                         DrawFunction draw) {
  const BitmapObject& real = *dc.bitmap;
  for (int i = 0; i < 2; ++i) {
    // Size, stride and row order must equal the real bitmap's, so that clipping and Row give the
    // same places on the copy.
    BitmapObject& copy = scratch_[i];
    copy.width = real.width;
    copy.height = real.height;
    copy.stride = real.stride;
    copy.topDown = real.topDown;
    std::memcpy(copy.colors, real.colors, sizeof copy.colors);
    copy.pixels.assign(real.pixels.size(), i == 0 ? 0x00 : 0xFF);
    DcObject onCopy;
    onCopy.bitmap = &copy;
    onCopy.font = dc.font;
    onCopy.hasClip = dc.hasClip;
    onCopy.clip = dc.clip;
    onCopy.viewport = dc.viewport;
    onCopy.textColor = dc.textColor;
    onCopy.backgroundColor = dc.backgroundColor;
    onCopy.backgroundMode = dc.backgroundMode;
    onCopy.mapMode = dc.mapMode;
    // The draw takes its rectangle and params by reference, so each pass gets fresh copies and the
    // caller's own are left alone.
    Rect rect = what.rect;
    DrawTextParams copyParams{};
    if (params != nullptr) copyParams = *params;
    draw(onCopy, what.text, rect, what.format, params != nullptr ? &copyParams : nullptr);
  }
  e.box = WritableBox(dc, what.rect, what.format);
  const auto width = static_cast<size_t>(IsEmpty(e.box) ? 0 : e.box.right - e.box.left);
  const auto height = static_cast<size_t>(IsEmpty(e.box) ? 0 : e.box.bottom - e.box.top);
  // A mask of 0 means "leave the pixel", so only written pixels need storing below.
  e.mask.assign(width * height, 0);
  e.values.assign(width * height, 0);
  for (size_t row = 0; row < height; ++row) {
    const int32_t y = e.box.top + static_cast<int32_t>(row);
    const uint8_t* dark = scratch_[0].Row(y) + e.box.left;
    const uint8_t* light = scratch_[1].Row(y) + e.box.left;
    for (size_t x = 0; x < width; ++x) {
      // A pixel drawn as 7 reads 7 and 7, and is stored with mask 0xFF. An untouched one reads
      // 0x00 and 0xFF, and keeps mask 0.
      if (dark[x] != light[x]) continue;
      e.mask[row * width + x] = 0xFF;
      e.values[row * width + x] = dark[x];
    }
  }
  e.recorded = true;
}

void TextReplays::Apply(const Entry& e, BitmapObject& bitmap) const {
  // An empty box has no stored pixels, and a negative width would turn huge in the cast below.
  if (IsEmpty(e.box)) return;
  const auto width = static_cast<size_t>(e.box.right - e.box.left);
  for (int32_t y = e.box.top; y < e.box.bottom; ++y) {
    uint8_t* row = bitmap.Row(y) + e.box.left;
    const size_t at = static_cast<size_t>(y - e.box.top) * width;
    const uint8_t* mask = e.mask.data() + at;
    const uint8_t* values = e.values.data() + at;
    // Eight pixels at a time, the rest one by one.
    size_t x = 0;
    // With a width of 19 this loop takes pixels 0 to 15 and the next one 16 to 18. memcpy is used
    // because row + x need not be aligned for a 64-bit read.
    for (; x + 8 <= width; x += 8) {
      uint64_t pixels, keep, value;
      std::memcpy(&pixels, row + x, 8);
      std::memcpy(&keep, mask + x, 8);
      std::memcpy(&value, values + x, 8);
      // Each byte is masked by its own mask byte, so byte order does not matter: 0x12 under mask 0
      // stays 0x12, and under mask 0xFF becomes the stored value.
      pixels = (pixels & ~keep) | (value & keep);
      std::memcpy(row + x, &pixels, 8);
    }
    for (; x < width; ++x) {
      row[x] = static_cast<uint8_t>((row[x] & ~mask[x]) | (values[x] & mask[x]));
    }
  }
}

int TextReplays::Draw(DcObject& dc, const Request& what, Rect& rect, DrawTextParams* params,
                      DrawFunction draw) {
  // The product is taken in 64 bits so that large bitmaps cannot overflow it.
  const int64_t area = static_cast<int64_t>(dc.bitmap->width) * dc.bitmap->height;
  // A measuring call answers through rect, which a replay does not update, so it goes straight to
  // draw.
  if ((what.format & textformat::CalcRect) != 0 || area > kLargestRecorded) {
    return draw(dc, what.text, rect, what.format, params);
  }
  for (Entry& e : entries_) {
    if (!Matches(e, dc, what)) continue;
    if (!e.recorded) {
      // The second time: draw, then record the draw for the next times.
      const int result = draw(dc, what.text, rect, what.format, params);
      // Result and length come from the real draw, because Record discards what its two passes
      // return.
      e.result = result;
      e.lengthDrawn = params != nullptr ? params->lengthDrawn : 0;
      Record(e, dc, what, params, draw);
      return result;
    }
    Apply(e, *dc.bitmap);
    if (params != nullptr) params->lengthDrawn = e.lengthDrawn;
    return e.result;
  }
  const int result = draw(dc, what.text, rect, what.format, params);
  // The slot is reused in order of insertion, not of last use: a ninth different text replaces the
  // first, even if that one was replayed just now.
  Remember(entries_[next_], dc, what);
  next_ = (next_ + 1) % kEntries;
  return result;
}

}  // namespace Murmurel::platform::raster
