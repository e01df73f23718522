/*
 * Builds a page of four text lines and three icons from fixed layout tables. The constructor only
 * settles the icon folder; initialize() sets up the page, then adds the lines, then the icons.
 * Line texts and icons are joined to their layout by array index, so the tables and member arrays
 * must keep the same order.
 */
#include "tests/support/sample_page.h"

#include "platform/library.h"
#include "platform/text.h"

namespace Murmurel::test {

namespace {

// sizeClass selects height, point size and logical origin together; width and origin are set per
// line.
struct lineLayout {
  int sizeClass;
  int width;
  platform::Point origin;
};

// Size class 0: 12 pixels, 7 points, content 3 up; class 1: 13 pixels,
// 8 points, content 2 up.
constexpr lineLayout kLines[4] = {
    {1, 150, {10, 0}}, {0, 160, {10, 13}}, {0, 144, {16, 24}}, {0, 160, {0, 34}}};
constexpr platform::Point kIconOrigins[3] = {{0, 23}, {0, 12}, {0, 0}};

}  // namespace

const std::array<const char16_t*, 3>& samplePage::iconNames() {
  static const std::array<const char16_t*, 3> names = {u"icon_high_volume.ico", u"chan.ico",
                                                       u"ts.ico"};
  return names;
}

samplePage::samplePage(const std::string& iconFolder)
    : folder_(platform::AnsiToUtf16(iconFolder.empty() ? platform::ProgramDirectory()
                                                       : iconFolder)) {}

HRESULT samplePage::initialize() {
  HRESULT result = page_.Initialize();
  if (FAILED(result)) return result;

  for (size_t i = 0; i < lines_.size(); ++i) {
    CLCDText& text = lines_[i];
    const lineLayout& layout = kLines[i];
    result = text.Initialize();
    if (FAILED(result)) return result;
    text.SetOrigin(0, 0);
    text.SetFontFaceName(u"Microsoft Sans Serif");
    text.SetAlignment(0);
    text.SetBackgroundMode(platform::kOpaque);
    text.SetText(u" ");
    text.SetSize(layout.width, layout.sizeClass == 0 ? 12 : 13);
    text.SetFontPointSize(layout.sizeClass == 0 ? 7 : 8);
    text.SetLogicalOrigin(0, layout.sizeClass == 0 ? -3 : -2);
    text.SetObjectType(1);
    page_.AddObject(&text);
    text.SetOrigin(layout.origin);
  }

  for (size_t i = 0; i < icons_.size(); ++i) {
    icons_[i] = platform::Icon::LoadFromFile(folder_ + iconNames()[i], 16, 16);
    CLCDIcon& icon = iconObjects_[i];
    icon.Initialize();
    icon.SetOrigin(0, 0);
    icon.SetSize(16, 16);
    // The object is added even when its file did not load, so the indices stay aligned;
    // iconsLoaded() reports the gap.
    icon.SetIcon(icons_[i].IsValid() ? &icons_[i] : nullptr, 16, 16);
    icon.SetObjectType(2);
    page_.AddObject(&icon);
    icon.SetOrigin(kIconOrigins[i]);
  }
  return S_OK;
}

bool samplePage::iconsLoaded() const {
  for (const platform::Icon& icon : icons_) {
    if (!icon.IsValid()) return false;
  }
  return true;
}

void samplePage::setLine(int index, const char16_t* text) { line(index).SetText(text); }

void samplePage::setSpeakerIconVisible(bool visible) {
  iconObjects_[0].SetVisible(visible ? TRUE : FALSE);
}

}  // namespace Murmurel::test
