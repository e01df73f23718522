// Soft-button presses planned ahead, for a whole program run by an
// end-to-end test, which cannot reach the control interface: the variable
// MURMUREL_LCD_PRESS holds windows of button reads, "FIRST+COUNT=WORD"
// separated by commas, reads numbered from 1 ("20+30=1,90+5=2": reads 20
// to 49 see button 1 held, reads 90 to 94 button 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::sim {

struct pressWindow {
  uint64_t firstRead = 0;
  uint64_t count = 0;
  uint32_t word = 0;
};

// False, and `windows` untouched, unless every item reads as above
// (decimal or 0x hex numbers, FIRST at least 1).
bool parsePressScript(const std::string& text, std::vector<pressWindow>& windows);

// The buttons the windows hold at read number `read`.
uint32_t pressedAtRead(const std::vector<pressWindow>& windows, uint64_t read);

}  // namespace Murmurel::sim
