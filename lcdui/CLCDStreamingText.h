// A text that scrolls to the left (a marquee) when it is wider than its
// object: after a start delay it moves in steps, followed by a gap and the
// text again, endlessly. A text that fits stands still, aligned.
//
// It is a collection of static texts, the pieces, all with this object's
// origin and size (so all are clipped to its rectangle); each piece's
// logical x places it in the row, and scrolling moves those to the left.
#pragma once

#include <cstdint>

#include "lcdui/CLCDCollection.h"
#include "lcdui/CLCDText.h"
#include "platform/drawing.h"

namespace Murmurel {

class CLCDStreamingText : public CLCDCollection {
 public:
  // Room for 255 code units and the terminator; longer texts are cut.
  static constexpr int kMaxText = 256;

  CLCDStreamingText();
  ~CLCDStreamingText() override;

  // Start delay 2000 ms, 7 pixels a second in steps of 7, the time counted
  // from now, the default GUI font at 8 points; always S_OK.
  HRESULT Initialize() override;
  // Moves the front piece along; a real move starts the animation again.
  void SetOrigin(int32_t x, int32_t y) override;
  void SetOrigin(platform::Point point) override;
  // Back to one piece, waiting out the start delay; rebuilt at the next draw.
  void RestartAnimation() override;
  // Advances the scroll, then draws (rebuilding the pieces when asked).
  void OnDraw(CLCDGfx& surface) override;
  // The two halves of OnDraw for a page that draws only what changed:
  // TRUE when a rebuild is due or the scroll moved the pieces.
  BOOL PrepareDraw() override;
  void DrawPrepared(CLCDGfx& surface) override;
  // Only counts the time; the pieces have none of their own.
  void OnUpdate(uint32_t timestamp) override;

  // Null and the text already held are ignored; a new text restarts.
  void SetText(const char16_t* newText);
  // Null and the gap already held are ignored; a new gap is used from the
  // next draw on, without a restart.
  void SetGapText(const char16_t* newGap);
  // These change the font of the next rebuild, not the pieces now.
  void SetFontFaceName(const char16_t* faceName);
  void SetFontPointSize(int points);
  void SetFontWeight(int weight);
  // 0 left, 1 centred, 2 right, for a text that fits.
  void SetAlignment(int bits);
  void SetStartDelay(uint32_t milliseconds);
  void SetSpeed(uint32_t pixelsPerSecond);
  void SetStepSize(uint32_t pixels);

  const char16_t* GetText() const { return text; }

 protected:
  void RemoveAllPieces();
  int AddPiece(const char16_t* pieceText);
  void RebuildPieces(CLCDGfx& surface);
  void LayOutPieces();
  // dx <= 0.
  void ScrollBy(int32_t dx);
  // The start delay running out, or the movement since the last draw;
  // TRUE when the pieces moved.
  BOOL Advance();
  CLCDText* FrontPiece() const;
  platform::LogFont FontDescription() const;
  void ReplaceFont(const platform::LogFont& description);

  uint32_t elapsed = 0;
  uint32_t startDelay = 0;
  uint32_t speed = 0;
  uint32_t stepSize = 0;
  uint32_t lastTick = 0;
  // 0 waiting out the start delay, 1 scrolling.
  int32_t scrollState = 0;
  BOOL rebuild = FALSE;
  // The pieces moved after the last draw painted them.
  BOOL laidOutSinceDraw = FALSE;
  CLCDText* leadPiece = nullptr;
  char16_t text[kMaxText] = {};
  char16_t gapText[kMaxText] = {};
  platform::Font font;
  uint32_t alignment = platform::textformat::Left;
  float scrollRemainder = 0.0f;
};

}  // namespace Murmurel
