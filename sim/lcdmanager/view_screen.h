// What the emulator view draws for a terminal of a given width: the boxed
// frame, the status line and the key line; in a terminal narrower than the
// frame, a line saying how wide it must be instead, since a wrapped LCD
// reads as garbage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::sim {

// Columns the whole view needs: the LCD's 160 and its frame.
constexpr int kViewColumns = 162;

// `pixels` null for no frame yet; `columns` 0 when the width is unknown
// (drawn whole). In a narrow terminal every line is cut to fit.
std::vector<std::string> viewScreen(const uint8_t* pixels, const std::string& status,
                                    const std::string& message, int columns);

}  // namespace Murmurel::sim
