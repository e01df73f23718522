/*
 * Turns the text of a press script into windows of button reads, and tells which buttons those
 * windows hold at a given read. Parsing walks one pointer through the text and gives up at the
 * first mismatch.
 */
#include "sim/lcdmanager/press_script.h"

#include <cerrno>
#include <cstdlib>

namespace Murmurel::sim {

namespace {

// A whole number from `at`, which moves past it; false if there is none.
bool readNumber(const char*& at, uint64_t& value) {
  // strtoull alone would accept leading spaces and a sign, turning "-1" into a huge number.
  if (*at < '0' || *at > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long number = std::strtoull(at, &end, 0);
  if (errno != 0 || end == at) return false;
  value = number;
  at = end;
  return true;
}

}  // namespace

bool parsePressScript(const std::string& text, std::vector<pressWindow>& windows) {
  std::vector<pressWindow> parsed;
  const char* at = text.c_str();
  while (true) {
    pressWindow window;
    uint64_t word = 0;
    if (!readNumber(at, window.firstRead) || *at++ != '+') return false;
    if (!readNumber(at, window.count) || *at++ != '=') return false;
    if (!readNumber(at, word) || word > 0xFFFFFFFFull || window.firstRead == 0) return false;
    window.word = static_cast<uint32_t>(word);
    parsed.push_back(window);
    if (*at == '\0') break;
    if (*at++ != ',') return false;
  }
  windows = std::move(parsed);
  return true;
}

uint32_t pressedAtRead(const std::vector<pressWindow>& windows, uint64_t read) {
  uint32_t word = 0;
  for (const pressWindow& window : windows) {
    // Subtracting avoids an overflow in firstRead + count. For 20+30, read 49 gives 29 and is
    // inside; read 50 gives 30 and is not.
    if (read >= window.firstRead && read - window.firstRead < window.count) word |= window.word;
  }
  return word;
}

}  // namespace Murmurel::sim
