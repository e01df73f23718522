#include "tests/support/laid_out_page.h"

#include "app/entry_point.h"

namespace Murmurel::test {

LaidOutPage::LaidOutPage() : lcd_(kFriendlyName, kLcdWidth, kLcdHeight) {
  layout_ = layOutPage(lcd_, icons_, programFolder());
  // The output device makes the page's surface when it connects; here
  // nothing connects, so the page makes it itself.
  ready_ = SUCCEEDED(lcd_.Initialize()) && layout_.speakerIcon != nullptr &&
           layout_.channelIcon != nullptr && layout_.teamSpeakIcon != nullptr;
}

void LaidOutPage::setLine(size_t line, const char16_t* text) {
  lcd_.SetObjectText(layout_.lines.at(line), text);
}

void LaidOutPage::showIcons(bool teamSpeakAndChannel, bool speaker) {
  lcd_.SetObjectVisible(layout_.teamSpeakIcon, teamSpeakAndChannel ? TRUE : FALSE);
  lcd_.SetObjectVisible(layout_.channelIcon, teamSpeakAndChannel ? TRUE : FALSE);
  lcd_.SetObjectVisible(layout_.speakerIcon, speaker ? TRUE : FALSE);
}

const LcdScreenBitmap* LaidOutPage::draw() {
  if (FAILED(lcd_.Draw())) return nullptr;
  return lcd_.GetScreenBitmap();
}

}  // namespace Murmurel::test
