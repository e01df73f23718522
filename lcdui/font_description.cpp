#include "lcdui/font_description.h"

#include <cstdint>

namespace Murmurel {

namespace {
constexpr int kDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr int kMaxFaceName = 31;

// number * numerator / denominator rounded to the nearest integer, halves
// away from zero, in 64 bits so the product cannot overflow.
int MulDiv(int number, int numerator, int denominator) {
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t half = denominator / 2;
  int64_t rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(rounded);
}

}  // namespace

int FontHeightForPoints(int points) { return -MulDiv(points, kDotsPerInch, kPointsPerInch); }

void CopyFaceName(platform::LogFont& description, const char16_t* faceName) {
  int i = 0;
  for (; i < kMaxFaceName && faceName[i] != u'\0'; ++i) description.faceName[i] = faceName[i];
  for (; i <= kMaxFaceName; ++i) description.faceName[i] = u'\0';
}

platform::LogFont DescribeFont(const platform::Font& font) {
  platform::LogFont description;
  font.Describe(&description);
  return description;
}

}  // namespace Murmurel
