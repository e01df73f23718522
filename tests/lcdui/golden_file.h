// Checked-in frame texts of the golden tests. MURMUREL_UPDATE_GOLDEN=1
// rewrites a file from what is drawn now before it is read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Murmurel::test {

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

}  // namespace Murmurel::test
