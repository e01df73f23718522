// What murmurel.exe does with an exception nothing caught: it says what the
// exception says on standard error and ends the program with abort(), as
// the C++ runtime's own handler does. The runtime's handler also names the
// exception's type, through a demangler that was a twentieth of the shipped
// program; the runtime is linked statically, and defining the handler here
// keeps the linker from taking the runtime's (and with it the demangler).
// scripts/exe-contents.py refuses a program that carries the demangler.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool entered = false;
  if (entered) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  entered = true;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      std::fputs("terminate called after throwing an exception: ", stderr);
      std::fputs(exception.what(), stderr);
      std::fputs("\n", stderr);
    } catch (...) {
      std::fputs("terminate called after throwing something that is not an exception\n",
                 stderr);
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
