/*
 * Wraps getenv, setenv and unsetenv, copying a value out at once because a later change to the
 * environment may invalidate the pointer getenv returned.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace Murmurel::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  if (value) return setenv(name.c_str(), value->c_str(), 1) == 0;
  return unsetenv(name.c_str()) == 0;
}

}  // namespace Murmurel::platform
