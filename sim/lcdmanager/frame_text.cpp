/*
 * Writes a frame as a header line and 43 rows of '#' and '.', and reads such text back. Only lit
 * or dark survives the trip: a lit byte returns as 255, a dark one as 0.
 */
#include "sim/lcdmanager/frame_text.h"

#include <cinttypes>
#include <cstdio>

#include "platform/outside_components.h"

namespace Murmurel::sim {

namespace {
constexpr int kWidth = platform::kLcdWidth;
constexpr int kHeight = platform::kLcdHeight;
}  // namespace

std::string frameToText(uint64_t sequence, int32_t device, uint32_t priority, uint32_t tick,
                        const uint8_t* pixels) {
  char header[128];
  // The longest possible header is 82 characters, so the buffer never truncates it.
  std::snprintf(header, sizeof header,
                "frame %" PRIu64 " device %" PRId32 " priority 0x%08" PRIX32 " tick %" PRIu32 "\n",
                sequence, device, priority, tick);
  std::string text = header;
  text.reserve(text.size() + (kWidth + 1) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      text.push_back(pixels[y * kWidth + x] > platform::kLcdLitThreshold ? '#' : '.');
    text.push_back('\n');
  }
  return text;
}

// Appends to the caller's list and stops at the first bad line; frames completed before it stay in
// the list. The error pointer may be null.
bool readTextFrames(std::istream& in, std::vector<textFrame>& frames, std::string* error) {
  std::string line;
  size_t lineNumber = 0;
  auto fail = [&](const char* what) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    // Blank lines are skipped between frames only; inside one they fail the width check.
    if (line.empty()) continue;
    textFrame frame;
    unsigned long long sequence = 0;
    long device = 0;
    unsigned long priority = 0;
    unsigned long tick = 0;
    // The scan uses wide types that match its format on both builds, and the values are narrowed
    // afterwards. %lx accepts the 0x prefix.
    if (std::sscanf(line.c_str(), "frame %llu device %ld priority %lx tick %lu", &sequence, &device,
                    &priority, &tick) != 4) {
      return fail("expected a frame header");
    }
    frame.sequence = sequence;
    frame.device = static_cast<int32_t>(device);
    frame.priority = static_cast<uint32_t>(priority);
    frame.tick = static_cast<uint32_t>(tick);
    frame.pixels.reserve(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      // Counted before reading, so an early end is reported at the first missing row.
      ++lineNumber;
      if (!std::getline(in, line)) return fail("the frame ends early");
      // Files with Windows line ends would otherwise have rows of 161 characters.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() != kWidth) return fail("a row is not 160 pixels wide");
      for (char c : line) {
        if (c != '#' && c != '.') return fail("a pixel is neither '#' nor '.'");
        frame.pixels.push_back(c == '#' ? 255 : 0);
      }
    }
    frames.push_back(std::move(frame));
  }
  return true;
}

}  // namespace Murmurel::sim
