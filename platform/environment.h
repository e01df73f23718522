// Environment variables of the process. Names and values are the bytes of
// the Linux environment, ANSI text on Windows.
#pragma once

#include <optional>
#include <string>

namespace Murmurel::platform {

// Nothing when the variable is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);
// Sets the variable, or removes it when `value` is nothing; false on failure.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);

}  // namespace Murmurel::platform
