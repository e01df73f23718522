// The registry stand-in's hive files in a fresh folder of our own for the
// life of the object, so that a benchmark never reads or writes the user's
// settings.
#pragma once

#include <filesystem>

namespace Murmurel::bench {

class scratchRegistry {
 public:
  scratchRegistry();
  ~scratchRegistry();
  scratchRegistry(const scratchRegistry&) = delete;
  scratchRegistry& operator=(const scratchRegistry&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace Murmurel::bench
