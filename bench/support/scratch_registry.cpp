/*
 * Redirects both registry hives to files in a randomly named temporary folder, then reserves the
 * voice ports; teardown goes in reverse.
 */
#include "bench/support/scratch_registry.h"

#include <random>
#include <string>
#include <system_error>

#include "platform/environment.h"

namespace Murmurel::bench {

scratchRegistry::scratchRegistry() {
  std::random_device random;
  folder_ = std::filesystem::temp_directory_path() / ("murmurel-bench-" + std::to_string(random()));
  std::filesystem::create_directories(folder_);
  platform::SetEnvironmentValue("MURMUREL_HKCU_FILE", (folder_ / "hkcu.reg").string());
  platform::SetEnvironmentValue("MURMUREL_HKLM_FILE", (folder_ / "hklm.reg").string());
  voicePorts_.emplace();
}

scratchRegistry::~scratchRegistry() {
  // Reset by hand because members are destroyed only after this body, when the folder is already
  // removed.
  voicePorts_.reset();
  // Takes a removal failure that would otherwise throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace Murmurel::bench
