// The terminal the emulator view draws in and reads keys from: the
// controlling terminal on Linux, the console on Windows. Keys arrive one by
// one while in raw mode; text is UTF-8 with ANSI escapes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Murmurel {

class viewTerminal {
 public:
  // Null when the process has no terminal.
  static std::unique_ptr<viewTerminal> open();
  ~viewTerminal();
  viewTerminal(const viewTerminal&) = delete;
  viewTerminal& operator=(const viewTerminal&) = delete;

  // Keys without Enter and without echo; false when the terminal refuses.
  bool enterRawMode();
  // Back to what the terminal was before (safe to call when not raw).
  void leaveRawMode();
  // The character of a key pressed within the timeout, or -1.
  int readKey(uint32_t timeoutMilliseconds);
  void write(const std::string& utf8);

  struct handles;

 private:
  explicit viewTerminal(std::unique_ptr<handles> h);
  std::unique_ptr<handles> h_;
};

}  // namespace Murmurel
