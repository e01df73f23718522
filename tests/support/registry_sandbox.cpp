/*
 * Redirects the two registry file variables into the sandbox's own temporary folder for the life
 * of the object, and deletes the given current-user keys on entry and again on exit.
 */
#include "tests/support/registry_sandbox.h"

#include <utility>

#include "platform/environment.h"

namespace Murmurel::test {

namespace {
constexpr const char* kCurrentUserVariable = "MURMUREL_HKCU_FILE";
constexpr const char* kLocalMachineVariable = "MURMUREL_HKLM_FILE";
}  // namespace

RegistrySandbox::RegistrySandbox(std::vector<std::u16string> keys) : keys_(std::move(keys)) {
  oldCurrentUser_ = platform::EnvironmentValue(kCurrentUserVariable);
  oldLocalMachine_ = platform::EnvironmentValue(kLocalMachineVariable);
  platform::SetEnvironmentValue(kCurrentUserVariable,
                                (folder_.path() / "current_user.reg").string());
  platform::SetEnvironmentValue(kLocalMachineVariable,
                                (folder_.path() / "local_machine.reg").string());
  // The deletion comes after the redirection, so where the variables are honoured it acts on the
  // sandbox's files.
  for (const std::u16string& key : keys_) {
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, key);
  }
}

RegistrySandbox::~RegistrySandbox() {
  // Deleted while the variables still name the sandbox's files; folder_ is a member, so its files
  // go last, after this body.
  for (const std::u16string& key : keys_) {
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, key);
  }
  platform::SetEnvironmentValue(kCurrentUserVariable, oldCurrentUser_);
  platform::SetEnvironmentValue(kLocalMachineVariable, oldLocalMachine_);
}

}  // namespace Murmurel::test
