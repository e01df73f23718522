// The applet's page laid out as the applet lays it out: four text lines and
// three 16 x 16 icons on one CLCDManager, built directly on the kit. Used by
// the golden-frame tests, the sample-page tool and the benchmark.
#pragma once

#include <array>
#include <string>

#include "lcdui/CLCDIcon.h"
#include "lcdui/CLCDManager.h"
#include "lcdui/CLCDText.h"
#include "platform/drawing.h"

namespace Murmurel::test {

class samplePage {
 public:
  // Loads the icons from `iconFolder` (with its trailing separator; the
  // program's folder when empty). A missing icon file draws nothing.
  explicit samplePage(const std::string& iconFolder = std::string());
  samplePage(const samplePage&) = delete;
  samplePage& operator=(const samplePage&) = delete;

  // S_OK when the page and every text object initialised.
  HRESULT initialize();
  bool iconsLoaded() const;

  // Line 0 to 3, as the applet sets them on every pass.
  void setLine(int line, const char16_t* text);
  void setSpeakerIconVisible(bool visible);

  CLCDManager& page() { return page_; }
  CLCDText& line(int index) { return lines_[static_cast<size_t>(index)]; }

  // The icon file names, in the order the applet creates the icons.
  static const std::array<const char16_t*, 3>& iconNames();

 private:
  CLCDManager page_;
  std::array<CLCDText, 4> lines_;
  std::array<platform::Icon, 3> icons_;
  std::array<CLCDIcon, 3> iconObjects_;
  std::u16string folder_;
};

}  // namespace Murmurel::test
