// A piece of text on the LCD page, drawn with one font inside the object's
// rectangle: alignment, word wrap, margins, an opaque black background and
// inversion. It measures its extents while drawing, and only after a change.
#pragma once

#include <cstdint>

#include "lcdui/CLCDBase.h"
#include "platform/drawing.h"

namespace Murmurel {

class CLCDText : public CLCDBase {
 public:
  // Room for 255 code units and the terminator; longer texts are cut.
  static constexpr int kMaxText = 256;

  CLCDText() = default;
  ~CLCDText() override;

  // Takes the default GUI font at 8 points; E_OUTOFMEMORY when there is no
  // font afterwards.
  HRESULT Initialize() override;
  void OnDraw(CLCDGfx& surface) override;
  // Nothing of a text moves with time; its changes count in ContentRevision.
  BOOL PrepareDraw() override;
  // Its rectangle cut to where it paints: the content, moved by the
  // logical origin (a line whose content sits higher leaves the bottom of
  // its rectangle alone), unless the format lets the text leave it.
  platform::Rect PaintBounds() override;

  // Replaces the font (an invalid one when it cannot be made; drawing then
  // uses whatever the device context holds) and asks for new extents.
  virtual const platform::Font& SetFont(const platform::LogFont& description);
  // Each keeps every other property of the current font. A null name is
  // ignored; a longer name is cut to 31 characters.
  virtual void SetFontFaceName(const char16_t* faceName);
  // Points at a fixed 96 dots per inch: 7 -> -9, 8 -> -11, 12 -> -16.
  virtual void SetFontPointSize(int points);
  virtual void SetFontWeight(int weight);
  virtual const platform::Font& GetFont();
  // Null and the text already held are ignored (margins and extents stay);
  // a new text resets both margins and asks for new extents.
  virtual void SetText(const char16_t* newText);
  virtual const char16_t* GetText();
  virtual void SetWordWrap(BOOL on);
  // As last measured; (0, 0) before the first draw.
  virtual LcdSize& GetVExtent();
  virtual LcdSize& GetHExtent();
  virtual void SetLeftMargin(int margin);
  virtual int GetLeftMargin();
  virtual void SetRightMargin(int margin);
  virtual int GetRightMargin();
  // 0 left, 1 centred, 2 right (the textformat bits); does not re-measure.
  virtual void SetAlignment(int bits);

 protected:
  char16_t text[kMaxText] = {};
  platform::Font font;
  platform::Color textColor = platform::MakeColor(255, 255, 255);
  int32_t textLength = 0;
  uint32_t textFormat = platform::textformat::NoPrefix;
  BOOL recalcExtent = TRUE;
  platform::DrawTextParams drawTextParams;
  uint32_t alignment = platform::textformat::Left;
  LcdSize vExtent;
  LcdSize hExtent;

 private:
  // The description of the current font, zero-filled when there is none.
  platform::LogFont CurrentDescription() const;
};

}  // namespace Murmurel
