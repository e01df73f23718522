#include "lcdui/CLCDStreamingText.h"

#include <cmath>
#include <cstdlib>

#include "lcdui/CLCDGfx.h"
#include "lcdui/font_description.h"
#include "lcdui/text_buffer.h"
#include "platform/clock.h"

namespace Murmurel {

CLCDStreamingText::CLCDStreamingText() { gapText[0] = gapText[1] = gapText[2] = u' '; }

CLCDStreamingText::~CLCDStreamingText() { RemoveAllPieces(); }

HRESULT CLCDStreamingText::Initialize() {
  elapsed = 0;
  startDelay = 2000;
  speed = 7;
  stepSize = 7;
  lastTick = platform::TickCount();
  scrollState = 0;
  rebuild = FALSE;
  leadPiece = nullptr;
  scrollRemainder = 0.0f;
  font = platform::Font::StockDefaultGui();
  if (font.IsValid()) SetFontPointSize(8);
  return S_OK;
}

platform::LogFont CLCDStreamingText::FontDescription() const { return DescribeFont(font); }

CLCDText* CLCDStreamingText::FrontPiece() const {
  // Every child is a piece this object made.
  return objects.empty() ? nullptr : static_cast<CLCDText*>(objects.front());
}

void CLCDStreamingText::SetText(const char16_t* newText) {
  if (newText == nullptr || !CopyTextIfChanged(text, newText)) return;
  rebuild = TRUE;
  RestartAnimation();
}

void CLCDStreamingText::SetGapText(const char16_t* newGap) {
  if (newGap == nullptr || !CopyTextIfChanged(gapText, newGap)) return;
  rebuild = TRUE;
}

void CLCDStreamingText::SetFontFaceName(const char16_t* faceName) {
  if (faceName == nullptr) return;
  platform::LogFont description = FontDescription();
  CopyFaceName(description, faceName);
  ReplaceFont(description);
}

void CLCDStreamingText::SetFontPointSize(int points) {
  platform::LogFont description = FontDescription();
  description.height = FontHeightForPoints(points);
  ReplaceFont(description);
}

void CLCDStreamingText::SetFontWeight(int weight) {
  platform::LogFont description = FontDescription();
  description.weight = weight;
  ReplaceFont(description);
}

void CLCDStreamingText::ReplaceFont(const platform::LogFont& description) {
  // The old font goes before the new one is made.
  font = platform::Font();
  font = platform::Font::Create(description);
}

void CLCDStreamingText::SetAlignment(int bits) { alignment = static_cast<uint32_t>(bits); }

void CLCDStreamingText::SetStartDelay(uint32_t milliseconds) { startDelay = milliseconds; }

void CLCDStreamingText::SetSpeed(uint32_t pixelsPerSecond) { speed = pixelsPerSecond; }

void CLCDStreamingText::SetStepSize(uint32_t pixels) { stepSize = pixels; }

void CLCDStreamingText::SetOrigin(platform::Point point) { SetOrigin(point.x, point.y); }

void CLCDStreamingText::SetOrigin(int32_t x, int32_t y) {
  origin = platform::Point{x, y};
  CLCDText* front = FrontPiece();
  if (front == nullptr) return;
  const platform::Point before = front->GetOrigin();
  front->SetOrigin(x, y);
  // Only a real move starts again: callers may set the same place each frame.
  if (before.x != x || before.y != y) RestartAnimation();
}

void CLCDStreamingText::RestartAnimation() {
  scrollState = 0;
  elapsed = 0;
  lastTick = platform::TickCount();
  scrollRemainder = 0.0f;
  leadPiece = nullptr;
  rebuild = TRUE;
  RemoveAllPieces();
  AddPiece(text);
}

void CLCDStreamingText::OnUpdate(uint32_t timestamp) { elapsed = timestamp - lastTick; }

void CLCDStreamingText::RemoveAllPieces() {
  for (CLCDBase* piece : objects) delete piece;
  objects.clear();
  leadPiece = nullptr;
}

int CLCDStreamingText::AddPiece(const char16_t* pieceText) {
  auto* piece = new CLCDText();
  piece->Initialize();
  piece->SetText(pieceText);
  piece->SetOrigin(origin);
  piece->SetLogicalOrigin(logicalOrigin);
  piece->SetSize(size);
  piece->SetBackgroundMode(platform::kOpaque);
  piece->SetFont(FontDescription());
  rebuild = TRUE;
  objects.push_back(piece);
  if (leadPiece == nullptr) leadPiece = piece;
  return static_cast<int>(objects.size()) - 1;
}

void CLCDStreamingText::RebuildPieces(CLCDGfx& surface) {
  CLCDText* front = FrontPiece();
  if (front == nullptr) return;
  front->SetFont(FontDescription());
  // Pieces measure their extents while they draw.
  CLCDCollection::OnDraw(surface);
  if (front->GetHExtent().width > GetWidth()) {
    front->SetAlignment(static_cast<int>(platform::textformat::Left));
    AddPiece(gapText);
    AddPiece(text);
    AddPiece(gapText);
  } else {
    front->SetAlignment(static_cast<int>(alignment));
  }
  CLCDCollection::OnDraw(surface);
  LayOutPieces();
}

void CLCDStreamingText::LayOutPieces() {
  if (objects.size() < 2) return;
  int32_t position = FrontPiece()->GetLogicalOrigin().x;
  for (CLCDBase* child : objects) {
    auto* piece = static_cast<CLCDText*>(child);
    const LcdSize extent = piece->GetHExtent();
    piece->SetLogicalSize(extent);
    piece->SetLogicalOrigin(position, piece->GetLogicalOrigin().y);
    position += extent.width;
  }
}

void CLCDStreamingText::ScrollBy(int32_t dx) {
  for (CLCDBase* piece : objects) {
    const platform::Point at = piece->GetLogicalOrigin();
    piece->SetLogicalOrigin(at.x + dx, at.y);
  }
  if (leadPiece == nullptr) return;
  // The front piece is still at least partly inside.
  if (std::abs(leadPiece->GetLogicalOrigin().x) < leadPiece->GetHExtent().width) return;
  // One piece to the back per move; further ones that are out of view
  // follow at later moves.
  objects.push_back(objects.front());
  objects.pop_front();
  LayOutPieces();
  leadPiece = FrontPiece();
}

BOOL CLCDStreamingText::Advance() {
  if (scrollState == 0) {
    if (elapsed > startDelay) {
      scrollState = 1;
      elapsed = 0;
      lastTick = platform::TickCount();
    }
    return FALSE;
  }
  // Movement from the real time since the last frame, so the speed does not
  // depend on the frame rate; fractions build up in the remainder.
  const uint32_t product = speed * elapsed;
  const float movement = static_cast<float>(product) / 1000.0f;
  lastTick = platform::TickCount();
  if (objects.size() < 2) return FALSE;
  const float total = movement + scrollRemainder;
  if (total >= static_cast<float>(stepSize)) {
    const float whole = std::floor(total);
    scrollRemainder = total - whole;
    ScrollBy(-static_cast<int32_t>(whole));
    return TRUE;
  }
  scrollRemainder = total;
  return FALSE;
}

BOOL CLCDStreamingText::PrepareDraw() {
  if (rebuild) return TRUE;
  // A rebuild lays the pieces out after it drew them.
  const BOOL laidOut = laidOutSinceDraw;
  return (Advance() || laidOut) ? TRUE : FALSE;
}

void CLCDStreamingText::DrawPrepared(CLCDGfx& surface) {
  // A rebuild draws the pieces while it measures them, and does not move
  // them in the same frame.
  if (rebuild) {
    RebuildPieces(surface);
    rebuild = FALSE;
    laidOutSinceDraw = TRUE;
    return;
  }
  PaintChildren(surface);
  laidOutSinceDraw = FALSE;
}

void CLCDStreamingText::OnDraw(CLCDGfx& surface) {
  if (!rebuild) Advance();
  DrawPrepared(surface);
}

}  // namespace Murmurel
