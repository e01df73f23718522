// Counts the blocks the test program holds from operator new, so that a
// test can see an object give back everything it took. Sanitizer builds
// keep their own allocator and have no count (they find leaks themselves).
#pragma once

namespace Murmurel::test {

bool allocationCountAvailable();
// Blocks taken from operator new and not yet given back.
long liveAllocations();

}  // namespace Murmurel::test
