// Font description edits shared by the text objects: every font change
// reads the current description, changes one property and makes the font
// anew, so the other properties are kept.
#pragma once

#include "platform/drawing.h"

namespace Murmurel {

// Logical height for a point size at a fixed 96 dots per inch, whatever the
// display: -MulDiv(points, 96, 72), negative, so the font is chosen by
// character height.
int FontHeightForPoints(int points);

// Puts `faceName` into the description, cut to 31 characters.
void CopyFaceName(platform::LogFont& description, const char16_t* faceName);

// The font's full description; a zero-filled one for an invalid font.
platform::LogFont DescribeFont(const platform::Font& font);

}  // namespace Murmurel
