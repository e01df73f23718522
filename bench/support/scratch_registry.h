// The registry stand-in's hive files in a fresh folder of our own for the
// life of the object, so that a benchmark never reads or writes the user's
// settings; the voice clients' ports in it are ports the benchmark reserved,
// so that it never asks the user's own TeamSpeak (and never measures it).
#pragma once

#include <filesystem>
#include <optional>

#include "tests/support/reserved_port.h"

namespace Murmurel::bench {

class scratchRegistry {
 public:
  scratchRegistry();
  ~scratchRegistry();
  scratchRegistry(const scratchRegistry&) = delete;
  scratchRegistry& operator=(const scratchRegistry&) = delete;

 private:
  std::filesystem::path folder_;
  std::optional<Murmurel::test::ReservedVoicePorts> voicePorts_;
};

}  // namespace Murmurel::bench
