// Private to shell_*.cpp: what both builds share.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel::platform {

bool ShellFailsForTesting();
void RecordShellTarget(const std::string& target);
// The only address the shell is ever given: built from the port's number.
std::string LocalPageAddress(uint16_t port);

}  // namespace Murmurel::platform
