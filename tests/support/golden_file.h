// Checked-in frame texts of the golden tests. MURMUREL_UPDATE_GOLDEN=1
// rewrites a file from what is drawn now before it is read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lcdclient/LcdRecords.h"
#include "platform/library.h"
#include "sim/common/png_writer.h"
#include "tests/support/frame_text.h"

namespace Murmurel::test {

// Where the golden files live, whatever folder the test program runs in.
inline const std::filesystem::path kGoldenFolder =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "lcdui" / "golden";

inline void writeGoldenFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The golden text at `path`, rewritten from `actual` first when asked to.
inline std::string readGoldenFile(const std::filesystem::path& path, const std::string& actual) {
  const char* update = std::getenv("MURMUREL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") writeGoldenFile(path, actual);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder beside the program where differing results are left.
inline std::filesystem::path goldenActualFolder() {
  return std::filesystem::path(platform::ProgramDirectory()) / "golden-actual";
}

// Compares a frame with golden/<name>.txt; a differing frame is written to
// goldenActualFolder() as text and PNG, and the differing rows are reported.
inline void expectGoldenFrame(const LcdScreenBitmap& frame, const std::string& name) {
  const std::string actual = frameText(frame);
  const std::filesystem::path golden = kGoldenFolder / (name + ".txt");
  const std::string diff = frameTextDiff(readGoldenFile(golden, actual), actual);
  if (diff.empty()) return;
  const std::filesystem::path out = goldenActualFolder();
  writeGoldenFile(out / (name + ".txt"), actual);
  sim::writePixelsPng((out / (name + ".png")).string(), kLcdWidth, kLcdHeight, frame.pixels, 4);
  ADD_FAILURE() << name << " differs from " << golden.string() << " (actual frame in "
                << out.string() << "):\n"
                << diff;
}

}  // namespace Murmurel::test
