/*
 * Brings the page a test expects and a frame the applet sent into one form, a bool per pixel that
 * is true above kLcdLitThreshold, so that == compares them and brightness beyond the threshold
 * does not count.
 */
#include "tests/e2e/expected_page.h"

#include "app/entry_point.h"
#include "app/page_layout.h"
#include "lcdclient/LcdRecords.h"
#include "lcdui/CEzLcd.h"

namespace Murmurel::test {

pixels drawPage(const PageContent& content) {
  Murmurel::pageIcons icons;
  CEzLcd lcd(Murmurel::kFriendlyName, kLcdWidth, kLcdHeight);
  const Murmurel::pageLayout page = Murmurel::layOutPage(lcd, icons, Murmurel::programFolder());
  for (size_t i = 0; i < content.lines.size(); ++i) {
    lcd.SetObjectText(page.lines[i], content.lines[i].c_str());
  }
  lcd.SetObjectVisible(page.teamSpeakIcon, content.teamSpeakIcons);
  lcd.SetObjectVisible(page.channelIcon, content.teamSpeakIcons);
  lcd.SetObjectVisible(page.speakerIcon, content.speakerIcon);
  // The page draws into its own surface; no LCD manager is involved.
  pixels lit(kLcdWidth * kLcdHeight, false);
  // A failure gives an all-dark page, which matches no frame with a lit pixel.
  if (FAILED(lcd.Initialize()) || FAILED(lcd.Draw())) return lit;
  const LcdScreenBitmap* bitmap = lcd.GetScreenBitmap();
  if (bitmap == nullptr) return lit;
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = bitmap->pixels[i] > kLcdLitThreshold;
  return lit;
}

pixels pixelsOf(const Murmurel::sim::textFrame& frame) {
  // Sized by the frame, so one without 160 x 43 = 6880 pixels compares unequal.
  pixels lit(frame.pixels.size(), false);
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = frame.pixels[i] > kLcdLitThreshold;
  return lit;
}

}  // namespace Murmurel::test
