#include "tests/support/lcd_manager_sandbox.h"

#include "lcdclient/LcdClient.h"
#include "platform/registry.h"

namespace Murmurel::test {

LcdManagerSandbox::LcdManagerSandbox(bool registerStandIn) {
  // On Windows the value lives in the test run's real (Wine) registry.
  platform::DeleteRegistryKeyTree(platform::Hive::LocalMachine, kLcdServerBinaryKey);
  if (registerStandIn) Murmurel::sim::lcdManagerControl::registerStandIn();
  control_.reset();
}

LcdManagerSandbox::~LcdManagerSandbox() {
  LcdClientDeInit();
  control_.reset();
  platform::DeleteRegistryKeyTree(platform::Hive::LocalMachine, kLcdServerBinaryKey);
}

}  // namespace Murmurel::test
