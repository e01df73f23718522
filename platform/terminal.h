// The terminal a person watches and types on: the controlling terminal
// (/dev/tty) on Linux, the console (CONIN$, CONOUT$) on Windows. Text goes
// out as UTF-8 with ANSI escapes; keys come in one at a time. One thread
// uses a terminal at a time.
// Errors: Open gives null when there is no terminal; after that nothing
// throws: ReadKey gives -1, Write false and RawMode inactive when it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Murmurel::platform {

class Terminal {
 public:
  static std::unique_ptr<Terminal> Open();
  // Not a terminal: a pipe whose writes come back as keys, for tests of the
  // reading and writing without a person.
  static std::unique_ptr<Terminal> OpenPipeForTesting();
  // A real terminal without a person, for tests of the terminal modes: a
  // pseudo-terminal whose `terminal` end is what Open gives, and whose
  // `peer` end stands for the person (its writes are typed keys, it reads
  // what the terminal shows). Both null where the build has none (Windows).
  struct PseudoTerminalForTesting {
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<Terminal> peer;
  };
  static PseudoTerminalForTesting OpenPseudoTerminalForTesting();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool IsTerminal() const;
  // The next key typed within the timeout (0 only looks), or -1. Linux
  // gives a byte (0-255), Windows a UTF-16 unit of a key going down.
  int ReadKey(uint32_t timeoutMilliseconds);
  // Writes all of it; false when the terminal refused some.
  bool Write(const std::string& utf8);
  // How many columns the terminal has now (it may be resized); 0 when it
  // cannot tell (a pipe).
  int Columns() const;

  // Keys without Enter and without echo while it lives (Ctrl-C still
  // interrupts); the terminal's modes of before come back when the last
  // one goes. Must not outlive its terminal.
  class RawMode {
   public:
    explicit RawMode(Terminal& terminal);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    // False when the terminal refused (always so for a pipe).
    bool IsActive() const { return active_; }

   private:
    Terminal& terminal_;
    bool active_;
  };

 private:
  struct Handles;
  explicit Terminal(std::unique_ptr<Handles> handles);
  // The system's part of RawMode: the first one saves the modes and sets
  // raw ones, the last one puts the saved ones back.
  bool SetRawModes();
  void RestoreModes();

  std::unique_ptr<Handles> handles_;
  int rawDepth_ = 0;
};

}  // namespace Murmurel::platform
