// A nudge one process gives another by name, carrying nothing but "it
// happened": a second start of the program tells the running copy, which
// looks once per pass. The giver never waits.
//
// Windows: an auto-reset named event "<name>" in the session, made by the
// listener and set by the giver. Linux: a file in the private folder of
// the instance lock (private_file_posix.h, suffix ".signal"), made by the
// giver and removed by the listener when it looks.
#pragma once

#include <string>

namespace Murmurel::platform {

class NamedSignal {
 public:
  NamedSignal() = default;
  ~NamedSignal();
  NamedSignal(NamedSignal&& other) noexcept;
  NamedSignal& operator=(NamedSignal&& other) noexcept;
  NamedSignal(const NamedSignal&) = delete;
  NamedSignal& operator=(const NamedSignal&) = delete;

  // Starts listening; a nudge left over from before is forgotten. Not
  // listening when the system refuses, with the reason in FailureText
  // (UTF-8, for the log).
  static NamedSignal Listen(const std::u16string& name);
  bool IsListening() const { return state_ != nullptr; }
  const std::string& FailureText() const { return failure_; }
  // True when nudged since the last look (any number of nudges count as
  // one); cheap enough for every pass.
  bool Take();

  // Nudges whoever listens under `name`; false, with the reason in
  // `failure` (UTF-8), when none listens (Windows) or the file cannot be
  // made (Linux).
  static bool Give(const std::u16string& name, std::string& failure);

 private:
  struct State;
  static void Release(State* state);
  State* state_ = nullptr;
  std::string failure_;
};

}  // namespace Murmurel::platform
