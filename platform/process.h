// Starting another program and ending it. The end-to-end tests run the
// applet as a process of its own and, since it never ends by itself, end
// it themselves by the process they started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Murmurel::platform {

// A started program; move-only. Destroying one that still runs kills it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a full path, ANSI text) with `arguments`, with this
  // process's environment and current folder. Invalid on failure.
  static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments);

  bool IsValid() const { return state_ != nullptr; }
  // The system's process id; 0 when invalid.
  uint32_t Id() const;
  // Waits at most `milliseconds` for the end: its exit code once it has
  // ended (128 + the signal on Linux when a signal ended it), nothing while
  // it still runs or when invalid.
  std::optional<int> WaitForExit(uint32_t milliseconds);
  // Ends it at once (SIGKILL; TerminateProcess) and waits for the end.
  // True when it has ended, also when it had ended before.
  bool Kill();

 private:
  struct State;
  // Frees the state (closing the process handle) and clears the pointer.
  static void Release(State*& state);
  State* state_ = nullptr;
};

}  // namespace Murmurel::platform
