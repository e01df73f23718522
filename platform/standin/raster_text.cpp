#include "platform/standin/raster_text.h"

#include <algorithm>
#include <limits>

#include "platform/standin/raster_fonts.h"
#include "platform/standin/raster_spans.h"

namespace Murmurel::platform::raster {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

struct Line {
  size_t begin;
  size_t end;   // of the characters shown
  size_t next;  // where the following line starts
  int32_t width;
};

// Walks a text the way GDI lays it out; no allocation, so an unchanged text
// costs only glyph-cache lookups.
class Layout {
 public:
  Layout(FaceSize& face, std::u16string_view text, uint32_t format, int32_t available)
      : face_(face),
        text_(text),
        prefix_((format & textformat::NoPrefix) == 0),
        singleLine_((format & textformat::SingleLine) != 0),
        wordBreak_(!singleLine_ && (format & textformat::WordBreak) != 0),
        available_(available) {}

  // The character at `i` and where the next one starts. With prefix
  // processing '&' is dropped and underlines the character after it; "&&"
  // shows one '&'.
  size_t Step(size_t i, char32_t* codePoint, bool* underlined) const {
    *underlined = false;
    size_t n = text_.size();
    if (prefix_ && text_[i] == u'&') {
      if (i + 1 < n && text_[i + 1] == u'&') {
        *codePoint = u'&';
        return i + 2;
      }
      // A '&' with nothing after it on its line is shown as it is.
      if (i + 1 >= n || IsLineBreak(text_[i + 1])) {
        *codePoint = u'&';
        return i + 1;
      }
      *underlined = true;
      ++i;
    }
    char32_t c = text_[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text_[i + 1] >= 0xDC00 && text_[i + 1] < 0xE000) {
      *codePoint = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00u);
      return i + 2;
    }
    *codePoint = c;
    return i + 1;
  }

  // Control characters take no room and show nothing.
  int32_t Advance(char32_t codePoint) const {
    return codePoint < 0x20 ? 0 : face_.GlyphFor(codePoint).advance;
  }

  Line NextLine(size_t start) const {
    size_t n = text_.size();
    size_t i = start;
    int32_t width = 0;
    size_t breakAt = kNone;
    int32_t widthAtBreak = 0;
    bool afterSpace = false;
    while (i < n) {
      char16_t c = text_[i];
      if (!singleLine_ && IsLineBreak(c)) {
        size_t next = i + 1;
        if (c == u'\r' && next < n && text_[next] == u'\n') ++next;
        return Line{start, i, next, width};
      }
      char32_t codePoint;
      bool underlined;
      size_t next = Step(i, &codePoint, &underlined);
      int32_t advance = Advance(codePoint);
      if (wordBreak_) {
        if (codePoint == u' ') {
          if (!afterSpace) {
            breakAt = i;
            widthAtBreak = width;
          }
        } else if (breakAt != kNone && width + advance > available_) {
          // Wrap at the last run of spaces; the spaces vanish. A word wider
          // than the line stays whole on a line of its own and is cut off.
          size_t resume = breakAt;
          while (resume < n && text_[resume] == u' ') ++resume;
          return Line{start, breakAt, resume, widthAtBreak};
        }
        afterSpace = codePoint == u' ';
      }
      width += advance;
      i = next;
    }
    return Line{start, n, n, width};
  }

  FaceSize& Face() const { return face_; }

 private:
  FaceSize& face_;
  std::u16string_view text_;
  bool prefix_;
  bool singleLine_;
  bool wordBreak_;
  int32_t available_;
};

struct Pen {
  BitmapObject& bitmap;
  Rect box;  // device pixels the text may touch
  uint8_t textIndex;
  uint8_t backgroundIndex;
  bool opaque;
  bool underline;
  bool strikeOut;
};

void FillClipped(Pen& pen, const Rect& area, uint8_t index) {
  Rect cut = Intersect(pen.box, area);
  if (!IsEmpty(cut)) FillBox(pen.bitmap, cut, index);
}

// One line at device (x, top): its box in the background colour when
// opaque, then the glyphs, then the lines of the font and of the prefix.
void DrawLine(const Layout& layout, const Line& line, Pen& pen, int32_t x, int32_t top) {
  FaceSize& face = layout.Face();
  int32_t baseline = top + face.Ascent();
  if (pen.opaque)
    FillClipped(pen, Rect{x, top, x + line.width, top + face.Height()}, pen.backgroundIndex);
  int32_t penX = x;
  for (size_t i = line.begin; i < line.end;) {
    char32_t codePoint;
    bool underlined;
    i = layout.Step(i, &codePoint, &underlined);
    if (codePoint < 0x20) continue;
    const Glyph& glyph = face.GlyphFor(codePoint);
    if (glyph.width > 0) {
      BlitGlyph(pen.bitmap, pen.box, penX + glyph.left, baseline - glyph.top, face.Image(glyph),
                glyph.width, glyph.rows, glyph.pitch, pen.textIndex);
    }
    if (underlined) {
      int32_t y = baseline + face.UnderlineOffset();
      FillClipped(pen, Rect{penX, y, penX + glyph.advance, y + 1}, pen.textIndex);
    }
    penX += glyph.advance;
  }
  if (pen.underline) {
    int32_t y = baseline + face.UnderlineOffset();
    FillClipped(pen, Rect{x, y, x + line.width, y + 1}, pen.textIndex);
  }
  if (pen.strikeOut) {
    int32_t y = baseline - face.StrikeOutOffset();
    FillClipped(pen, Rect{x, y, x + line.width, y + 1}, pen.textIndex);
  }
}

}  // namespace

int DrawTextOn(DcObject& dc, std::u16string_view text, Rect& rect, uint32_t format,
               DrawTextParams* params) {
  FontObject* font = dc.font;
  if (!font->face) font->face = FindFace(font->description);
  if (!font->face) return 0;
  FaceSize& face = *font->face;

  int32_t leftMargin = params ? params->leftMargin : 0;
  int32_t rightMargin = params ? params->rightMargin : 0;
  if (params) params->lengthDrawn = 0;
  bool measureOnly = (format & textformat::CalcRect) != 0;
  bool noClip = (format & textformat::NoClip) != 0;
  int32_t lineHeight = face.Height();

  if (text.empty()) {
    // Measured as one empty line, as GDI does.
    if (measureOnly) {
      rect.right = rect.left;
      rect.bottom = rect.top + lineHeight;
    }
    return lineHeight;
  }

  int32_t contentLeft = rect.left + leftMargin;
  int32_t contentRight = rect.right - rightMargin;
  Layout layout(face, text, format, contentRight - contentLeft);

  // The text is cut at its rectangle (unless NoClip) and at the clip box.
  Pen pen{*dc.bitmap,
          ClipBox(dc),
          0,
          0,
          dc.backgroundMode == kOpaque,
          font->description.underline != 0,
          font->description.strikeOut != 0};
  if (!noClip) pen.box = Intersect(pen.box, ToDevice(dc, rect));
  if (!measureOnly) {
    pen.textIndex = NearestIndex(*dc.bitmap, dc.textColor);
    pen.backgroundIndex = NearestIndex(*dc.bitmap, dc.backgroundColor);
  }
  bool nothingVisible = IsEmpty(pen.box);

  int32_t y = rect.top;
  int32_t widest = 0;
  size_t position = 0;
  do {
    // The line reaching past the bottom is the last one drawn; measuring
    // counts every line.
    bool lastLine = !measureOnly && !noClip && y + lineHeight > rect.bottom;
    Line line = layout.NextLine(position);
    widest = std::max(widest, line.width);
    if (!measureOnly && !nothingVisible) {
      int32_t x = contentLeft;
      if (format & textformat::Center) {
        x = (contentLeft + contentRight - line.width) / 2;
      } else if (format & textformat::Right) {
        x = contentRight - line.width;
      }
      DrawLine(layout, line, pen, x + dc.viewport.x, y + dc.viewport.y);
    }
    y += lineHeight;
    position = line.next;
    if (lastLine) break;
  } while (position < text.size());

  if (params) params->lengthDrawn = static_cast<uint32_t>(position);
  if (measureOnly) {
    rect.right = rect.left + leftMargin + widest + rightMargin;
    rect.bottom = y;
  }
  return y - rect.top;
}

}  // namespace Murmurel::platform::raster
