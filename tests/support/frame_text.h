// A 160 x 43 frame as text, 43 rows of '#' (lit) and '.' (dark), for golden
// files that show a changed frame readably in a diff.
#pragma once

#include <string>

namespace Murmurel {
struct LcdScreenBitmap;
}  // namespace Murmurel

namespace Murmurel::test {

// One line per pixel row, each ended by '\n'.
std::string frameText(const LcdScreenBitmap& frame);

// Empty when both frames are the same; otherwise the differing rows of
// both, numbered, expected first.
std::string frameTextDiff(const std::string& expected, const std::string& actual);

}  // namespace Murmurel::test
