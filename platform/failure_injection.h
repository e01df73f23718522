// Failures on purpose, for tests: a test names a kind of system call (and,
// for calls on a file, key or library, a part of its name) and the
// platform layer makes the next such calls fail as the system would, so
// every path that handles a refused call can be run on both builds.
// Off unless a test turns it on; while off, a call site costs one relaxed
// atomic load and a branch.
//
// A new call site: one line before the system call,
//   if (InjectedFailure(InjectedCall::Recv, CurrentThreadName())) { ...fail as the call would... }
// (with the file, key or library name as second argument where there is
// one), and a row in the table of tests/app/failing_calls_test.cpp and of
// docs/testing.md saying what the applet then does.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Murmurel::platform {

enum class InjectedCall : uint32_t {
  ThreadStart,    // a thread the program starts (StartThread, by the thread's name)
  Socket,         // making a socket
  Bind,           // binding a listener to its port
  Listen,         // listening on it
  Accept,         // taking a connection
  Connect,        // connecting out (by "address:port")
  FileOpen,       // opening or making a file (by path)
  FileWrite,      // writing to it
  FileRename,     // renaming one over another
  RegistryOpen,   // opening or creating a key (by key path)
  RegistryWrite,  // setting a value (by key path)
  LibraryLoad,    // loading a library (by file name or path)
  Allocation,     // memory, where the test program's operator new asks
  OwnerTable,     // reading the system's table of TCP connections (by file or table name)
  NamedEvent,     // making or opening a named event (Windows; by the event's name)
  PrivateFolder,  // looking at or making the private folder (Linux; by the path of
                  // the file wanted in it)
  // A socket's calls, by the name of the thread that makes them
  // (CurrentThreadName: "mirror", "ClientQuery", "" for the first thread).
  Fcntl,          // making a socket non-blocking
  Poll,           // waiting on sockets
  Getsockopt,     // reading how a connection attempt ended
  Send,           // sending on a connection
  Recv,           // receiving from one
  Random,         // the system's random source
  Flock,          // locking a file (Linux; by path)
  Fsync,          // making a written file durable (Linux; by path)
  Spawn,          // starting another program (by the program's path)
  Dialog,         // showing a message box (by its title)
  IconLoad,       // loading an icon file (by path)
  Drawing,        // a drawing object: "device context", "bitmap", "font", "stock font"
  Count
};

// Why an injected call failed, in the words the system would use.
inline constexpr char kInjectedFailureText[] = "refused on purpose by a test";

extern std::atomic<uint32_t> g_injectedCalls;
bool InjectedFailureSlow(InjectedCall call, const std::string& name);

// True when this call must fail: a test armed `call` for a name that holds
// the armed text (every name when that is empty).
inline bool InjectedFailure(InjectedCall call, const std::string& name = std::string()) {
  if (g_injectedCalls.load(std::memory_order_relaxed) == 0) return false;
  return InjectedFailureSlow(call, name);
}

// While it lives, the calls of one kind whose name holds `nameHolds` fail,
// from every thread (Allocation: only on the thread that made it), after
// `skip` such calls went through, and at most `limit` times (0: always).
// One at a time per kind.
class InjectedFailureForTesting {
 public:
  explicit InjectedFailureForTesting(InjectedCall call, std::string nameHolds = std::string(),
                                     uint32_t skip = 0, uint32_t limit = 0);
  ~InjectedFailureForTesting();
  InjectedFailureForTesting(const InjectedFailureForTesting&) = delete;
  InjectedFailureForTesting& operator=(const InjectedFailureForTesting&) = delete;
  // How many calls failed so far.
  uint32_t Failures() const;

 private:
  InjectedCall call_;
};

}  // namespace Murmurel::platform
