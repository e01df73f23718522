// The stand-in LCD manager for one test: the registry sandboxed, the
// manager's HKLM value pointing at the stand-in (or missing), the
// stand-in's state reset before and after, and the client layer
// de-initialised when the test ends.
#pragma once

#include "sim/lcdmanager/control.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

class LcdManagerSandbox {
 public:
  explicit LcdManagerSandbox(bool registerStandIn = true);
  ~LcdManagerSandbox();
  LcdManagerSandbox(const LcdManagerSandbox&) = delete;
  LcdManagerSandbox& operator=(const LcdManagerSandbox&) = delete;

  Murmurel::sim::lcdManagerControl& control() { return control_; }
  const TempFolder& folder() const { return registry_.folder(); }

 private:
  RegistrySandbox registry_;
  Murmurel::sim::lcdManagerControl control_;
};

}  // namespace Murmurel::test
