// bcrypt.h needs the types windows.h declares, so it stays in a block of
// its own after it.
#include <windows.h>

#include <bcrypt.h>

#include "platform/failure_injection.h"
#include "platform/random.h"

namespace Murmurel::platform {

bool SecureRandomBytes(void* buffer, size_t size) {
  if (InjectedFailure(InjectedCall::Random)) return false;
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace Murmurel::platform
