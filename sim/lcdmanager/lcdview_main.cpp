// lcdview: shows the frames of a recording (MURMUREL_LCD_RECORD, or
// lcdManagerControl::recordTo) in the terminal, and writes them as PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/outside_components.h"
#include "sim/common/png_writer.h"
#include "sim/lcdmanager/frame_art.h"
#include "sim/lcdmanager/frame_text.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

// PREFIX is put straight before the sequence number, so it may hold a directory: "out/f" and
// sequence 12 give out/f12.png.
const char kUsage[] =
    "usage: lcdview RECORDING [--frame N | --last] [--png PREFIX] [--play MS]\n"
    "  --frame N     only the Nth frame of the file (from 1)\n"
    "  --last        only the last frame\n"
    "  --png PREFIX  write each frame shown as PREFIX<sequence>.png (4x)\n"
    "  --play MS     redraw in place, MS milliseconds per frame\n";

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Builds the whole screen as one string, so that a redraw during playback goes out in a single
// write.
std::string frameScreen(const Murmurel::sim::textFrame& frame) {
  char header[128];
  std::snprintf(header, sizeof header, "frame %llu  device %d  priority %s (0x%08X)  tick %u\n",
                static_cast<unsigned long long>(frame.sequence), static_cast<int>(frame.device),
                Murmurel::sim::priorityName(frame.priority), static_cast<unsigned>(frame.priority),
                static_cast<unsigned>(frame.tick));
  std::string text = header;
  for (const std::string& line : Murmurel::sim::boxedFrameArt(frame.pixels.data()))
    text += line + "\n";
  return text;
}

}  // namespace

// Returns 2 for a bad command line, and 1 when the recording cannot be read, is malformed, has no
// frame to show or a PNG cannot be written. A malformed recording still shows its good frames
// first.
int main(int argc, char** argv) {
  std::string file;
  std::string pngPrefix;
  long only = 0;  // 0: all, -1: last
  long playMilliseconds = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--frame" && hasValue) {
      only = std::strtol(argv[++i], nullptr, 10);
      // strtol gives 0 for text that is not a number, and 0 here would mean all frames, so
      // anything below 1 becomes the first frame.
      if (only < 1) only = 1;
    } else if (arg == "--last") {
      only = -1;
    } else if (arg == "--png" && hasValue) {
      pngPrefix = argv[++i];
    } else if (arg == "--play" && hasValue) {
      playMilliseconds = std::strtol(argv[++i], nullptr, 10);
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      // Only the first bare argument is the recording; a second one, an unknown option or an
      // option lacking its value ends in the usage text.
      file = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "lcdview: cannot read %s\n", file.c_str());
    return 1;
  }
  std::vector<Murmurel::sim::textFrame> frames;
  std::string error;
  bool complete = Murmurel::sim::readTextFrames(in, frames, &error);
  if (!complete)
    std::fprintf(stderr, "lcdview: %s: %s (showing the frames before it)\n", file.c_str(),
                 error.c_str());

  // These point into `frames`, which must not grow or shrink from here on.
  std::vector<const Murmurel::sim::textFrame*> chosen;
  if (only == -1 && !frames.empty()) chosen.push_back(&frames.back());
  // N counts places in the file, not sequence numbers: with frames 12, 15 and 19 recorded, --frame
  // 2 shows 15.
  if (only > 0 && static_cast<size_t>(only) <= frames.size())
    chosen.push_back(&frames[static_cast<size_t>(only - 1)]);
  if (only == 0) {
    for (const Murmurel::sim::textFrame& frame : frames) chosen.push_back(&frame);
  }
  if (chosen.empty()) {
    std::fprintf(stderr, "lcdview: no such frame in %s (%zu frames)\n", file.c_str(),
                 frames.size());
    return 1;
  }

  int lines = 0;
  for (const Murmurel::sim::textFrame* frame : chosen) {
    std::string screen = frameScreen(*frame);
    if (playMilliseconds >= 0) {
      // Moves the cursor up over the frame just drawn, so that the next one overwrites it. The
      // first frame has nothing above it to cover, hence the check on `lines`.
      if (lines > 0) print("\x1b[" + std::to_string(lines) + "A\r");
      lines = 25;
      print(screen);
      // The text has no reason to leave the buffer before the sleep otherwise, and the frames
      // would appear late or in bursts.
      std::fflush(stdout);
      platform::SleepMilliseconds(static_cast<uint32_t>(playMilliseconds));
    } else {
      print(screen);
    }
    if (!pngPrefix.empty()) {
      std::string path = pngPrefix + std::to_string(frame->sequence) + ".png";
      if (!Murmurel::sim::writePixelsPng(path, platform::kLcdWidth, platform::kLcdHeight,
                                         frame->pixels.data(), 4)) {
        std::fprintf(stderr, "lcdview: could not write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return complete ? 0 : 1;
}
