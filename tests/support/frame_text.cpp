/*
 * Turns a frame into one character per pixel and compares two such texts row by row, so a changed
 * picture shows up as readable lines.
 */
#include "tests/support/frame_text.h"

#include <sstream>
#include <vector>

#include "lcdclient/LcdRecords.h"

namespace Murmurel::test {

std::string frameText(const LcdScreenBitmap& frame) {
  std::string text;
  // Each row takes one extra character for its newline: 161 x 43 = 6923.
  text.reserve(static_cast<size_t>((kLcdWidth + 1) * kLcdHeight));
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      // Strictly above the threshold counts as lit; a pixel equal to it prints as '.'.
      text += frame.pixels[y * kLcdWidth + x] > kLcdLitThreshold ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

namespace {

// getline drops the newline, so "a\n" and "a" both give the single row "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace

std::string frameTextDiff(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const std::vector<std::string> want = lines(expected);
  const std::vector<std::string> got = lines(actual);
  std::ostringstream out;
  // The longer text sets the count, so surplus rows on either side are reported against "(none)".
  const size_t rows = want.size() > got.size() ? want.size() : got.size();
  for (size_t row = 0; row < rows; ++row) {
    const std::string a = row < want.size() ? want[row] : "(none)";
    const std::string b = row < got.size() ? got[row] : "(none)";
    if (a == b) continue;
    out << "row " << row << "\n  expected " << a << "\n  actual   " << b << "\n";
  }
  // Same rows but different endings (a missing final newline).
  if (out.str().empty()) out << "the frames differ only in line endings\n";
  return out.str();
}

}  // namespace Murmurel::test
