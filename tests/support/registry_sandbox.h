// Keeps a test's registry writes away from the user's: on Linux the
// stand-in's hive files are pointed into a fresh temporary folder for the
// life of the object (the old variables come back afterwards). On Windows
// the registry is the system's (Wine's, in the test run's own prefix), so
// the sandbox also deletes the keys it is given before and after the test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

class RegistrySandbox {
 public:
  // `keys`: HKCU key paths the test owns and that start out missing.
  explicit RegistrySandbox(std::vector<std::u16string> keys = {});
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::vector<std::u16string> keys_;
  std::optional<std::string> oldCurrentUser_;
  std::optional<std::string> oldLocalMachine_;
};

}  // namespace Murmurel::test
