/*
 * Holds one text with its font, format bits and margins, and paints it in OnDraw. Changing the
 * text, the font or the word wrap raises recalcExtent, and OnDraw alone measures, when that flag
 * is up and the text is not empty. Extents read between a setter and the next draw are therefore
 * still the earlier ones. Font changes run through SetFont, which builds a new font from a
 * complete description.
 */
#include "lcdui/CLCDText.h"

#include <cstdint>
#include <string_view>

#include "lcdui/CLCDGfx.h"
#include "lcdui/font_description.h"
#include "lcdui/page_rect.h"
#include "lcdui/text_buffer.h"

namespace Murmurel {

CLCDText::~CLCDText() = default;

HRESULT CLCDText::Initialize() {
  font = platform::Font::StockDefaultGui();
  if (font.IsValid()) SetFontPointSize(8);
  return font.IsValid() ? S_OK : E_OUTOFMEMORY;
}

platform::LogFont CLCDText::CurrentDescription() const { return DescribeFont(font); }

const platform::Font& CLCDText::SetFont(const platform::LogFont& description) {
  // The old font is given up before the new one is made, so the description must be read first, as
  // the setters below do through CurrentDescription.
  font = platform::Font();
  font = platform::Font::Create(description);
  recalcExtent = TRUE;
  ContentChanged();
  return font;
}

void CLCDText::SetFontFaceName(const char16_t* faceName) {
  if (faceName == nullptr) return;
  platform::LogFont description = CurrentDescription();
  CopyFaceName(description, faceName);
  SetFont(description);
}

void CLCDText::SetFontPointSize(int points) {
  platform::LogFont description = CurrentDescription();
  description.height = FontHeightForPoints(points);
  SetFont(description);
}

void CLCDText::SetFontWeight(int weight) {
  platform::LogFont description = CurrentDescription();
  description.weight = weight;
  SetFont(description);
}

const platform::Font& CLCDText::GetFont() { return font; }

void CLCDText::SetText(const char16_t* newText) {
  if (newText == nullptr || !CopyTextIfChanged(text, newText)) return;
  // Counted from the cut copy, not from newText: 300 code units given leave a length of 255.
  textLength = static_cast<int32_t>(std::u16string_view(text).size());
  drawTextParams.leftMargin = 0;
  drawTextParams.rightMargin = 0;
  recalcExtent = TRUE;
  ContentChanged();
}

const char16_t* CLCDText::GetText() { return text; }

void CLCDText::SetWordWrap(BOOL on) {
  recalcExtent = TRUE;
  const uint32_t before = textFormat;
  if (on) {
    textFormat |= platform::textformat::WordBreak;
  } else {
    textFormat &= ~platform::textformat::WordBreak;
  }
  if (textFormat != before) ContentChanged();
}

LcdSize& CLCDText::GetVExtent() { return vExtent; }

LcdSize& CLCDText::GetHExtent() { return hExtent; }

void CLCDText::SetLeftMargin(int margin) {
  if (margin == drawTextParams.leftMargin) return;
  drawTextParams.leftMargin = margin;
  ContentChanged();
}

int CLCDText::GetLeftMargin() { return drawTextParams.leftMargin; }

void CLCDText::SetRightMargin(int margin) {
  if (margin == drawTextParams.rightMargin) return;
  drawTextParams.rightMargin = margin;
  ContentChanged();
}

int CLCDText::GetRightMargin() { return drawTextParams.rightMargin; }

void CLCDText::SetAlignment(int bits) {
  const uint32_t before = textFormat;
  // Clearing the remembered bits first keeps two alignments from mixing: going from 1 to 2 without
  // it would leave 3.
  textFormat &= ~alignment;
  alignment = static_cast<uint32_t>(bits);
  textFormat |= alignment;
  if (textFormat != before) ContentChanged();
}

BOOL CLCDText::PrepareDraw() { return FALSE; }

platform::Rect CLCDText::PaintBounds() {
  const platform::Rect own = CLCDBase::PaintBounds();
  if ((textFormat & platform::textformat::NoClip) != 0) return own;
  // OnDraw fills {0, 0, width, height} and the content {0, 0, logical
  // size}, draws the text cut at the content and inverts the content, all
  // in coordinates that start at the origin moved by the logical origin.
  const platform::Rect reach = pageRect::Unite(
      pageRect::Ordered(platform::Rect{0, 0, GetWidth(), GetHeight()}),
      pageRect::Ordered(platform::Rect{0, 0, logicalSize.width, logicalSize.height}));
  // With the origin at y = 20, a height and a content height of 10 and a logical origin of -3, the
  // reach is 17 to 27; cut to a rectangle of 20 to 30, that leaves 20 to 27.
  const platform::Point at = GetOrigin();
  const int32_t dx = at.x + logicalOrigin.x;
  const int32_t dy = at.y + logicalOrigin.y;
  return pageRect::Intersect(
      own, platform::Rect{reach.left + dx, reach.top + dy, reach.right + dx, reach.bottom + dy});
}

void CLCDText::OnDraw(CLCDGfx& surface) {
  platform::DeviceContext* dc = surface.GetHDC();
  if (dc == nullptr) return;

  if (GetBackgroundMode() == platform::kOpaque) {
    dc->FillRectBlack(platform::Rect{0, 0, GetWidth(), GetHeight()});
    dc->FillRectBlack(platform::Rect{0, 0, logicalSize.width, logicalSize.height});
  }
  // An empty text still gets its background, but leaves before any device context state is
  // changed, and recalcExtent stays as it is.
  if (textLength == 0) return;

  const int previousMapMode = dc->SetMapMode(platform::kMapModeText);
  const int previousBackgroundMode = dc->SetBackgroundMode(GetBackgroundMode());
  const platform::SelectionToken previousFont = dc->SelectFont(font);
  const platform::Color previousColor = dc->SetTextColor(textColor);
  const std::u16string_view shown(text, static_cast<size_t>(textLength));

  // Measured before the visibility test, so a hidden text has extents too. The first pass forces
  // word breaks and finds the height needed at the object's width; the second keeps the format as
  // set, so without word wrap it finds the unbroken width.
  if (recalcExtent) {
    platform::Rect wrapped{0, 0, GetWidth(), GetHeight()};
    dc->DrawText(shown, wrapped,
                 textFormat | platform::textformat::CalcRect | platform::textformat::WordBreak,
                 &drawTextParams);
    vExtent = LcdSize{wrapped.right, wrapped.bottom};
    platform::Rect unwrapped{0, 0, GetWidth(), GetHeight()};
    dc->DrawText(shown, unwrapped, textFormat | platform::textformat::CalcRect, &drawTextParams);
    hExtent = LcdSize{unwrapped.right, unwrapped.bottom};
    recalcExtent = FALSE;
  }

  if (IsVisible()) {
    const platform::Rect content{0, 0, logicalSize.width, logicalSize.height};
    // DrawText gets a copy because it can write to its rectangle, as the measuring relies on; the
    // inversion then covers the whole content.
    platform::Rect drawn = content;
    dc->DrawText(shown, drawn, textFormat, &drawTextParams);
    if (inverted) dc->InvertRect(content);
  }

  dc->SetMapMode(previousMapMode);
  dc->SetTextColor(previousColor);
  dc->SetBackgroundMode(previousBackgroundMode);
  if (previousFont != nullptr) dc->RestoreFont(previousFont);
}

}  // namespace Murmurel
