/*
 * Claims a new randomly named folder on construction and removes the whole tree on destruction.
 */
#include "tests/support/temp_folder.h"

#include <random>
#include <string>
#include <system_error>

namespace Murmurel::test {

TempFolder::TempFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("murmurel-test-" + std::to_string(random()));
    std::error_code error;
    // An existing name makes this return false, so a folder made by someone else is never adopted
    // and the next attempt draws another number.
    if (std::filesystem::create_directory(candidate, error)) {
      // The user's own whatever the umask: the applet refuses folders
      // that others may write.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path_ = candidate;
      return;
    }
  }
  throw std::filesystem::filesystem_error("no temporary folder", base, std::error_code());
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace Murmurel::test
