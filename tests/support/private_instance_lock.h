// Instance locks of the tests' own.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

// While it lives, instance locks are the test's own: on Linux the lock files
// go to a folder of the test, removed afterwards, so an applet running on the
// same machine (a demo, say) neither disturbs the tests nor is disturbed by
// them. Windows runs each test program in a Wine prefix of its own.
class PrivateInstanceLock {
 public:
  PrivateInstanceLock() : saved_(platform::EnvironmentValue("XDG_RUNTIME_DIR")) {
    platform::SetEnvironmentValue("XDG_RUNTIME_DIR", folder_.path().string());
  }
  ~PrivateInstanceLock() { platform::SetEnvironmentValue("XDG_RUNTIME_DIR", saved_); }
  PrivateInstanceLock(const PrivateInstanceLock&) = delete;
  PrivateInstanceLock& operator=(const PrivateInstanceLock&) = delete;

 private:
  TempFolder folder_;
  std::optional<std::string> saved_;
};

}  // namespace Murmurel::test
