// Unpredictable bytes from the operating system, for secrets such as the
// browser mirror's per-run token.
#pragma once

#include <cstddef>

namespace Murmurel::platform {

// Fills `size` bytes; false (and the buffer in an unknown state) when the
// system cannot deliver them.
bool SecureRandomBytes(void* buffer, size_t size);

}  // namespace Murmurel::platform
