#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "platform/failure_injection.h"
#include "platform/random.h"

namespace Murmurel::platform {

bool SecureRandomBytes(void* buffer, size_t size) {
  if (InjectedFailure(InjectedCall::Random)) return false;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace Murmurel::platform
