// Asking a running copy of the program to end: `murmurel /Quit`. The
// running copy listens under its instance lock's name and looks once per
// pass whether it was asked; the asking process never waits.
//
// Windows: a manual-reset named event "<name>-Quit" in the session, which
// the running copy makes and the asker sets. Linux: a request file beside
// the instance lock's ($XDG_RUNTIME_DIR/murmurel-<name>.quit, else
// /tmp/murmurel-<uid>/<name>.quit), which the asker makes and the running copy
// removes when it starts listening and when it acts on the request.
#pragma once

#include <string>

namespace Murmurel::platform {

class QuitRequest {
 public:
  QuitRequest() = default;
  ~QuitRequest();
  QuitRequest(QuitRequest&& other) noexcept;
  QuitRequest& operator=(QuitRequest&& other) noexcept;
  QuitRequest(const QuitRequest&) = delete;
  QuitRequest& operator=(const QuitRequest&) = delete;

  // Starts listening; a request left over from before is forgotten. Not
  // listening (IsListening false) when the system refuses, with the reason
  // in FailureText (UTF-8, for the log).
  static QuitRequest Listen(const std::u16string& name);
  bool IsListening() const { return state_ != nullptr; }
  const std::string& FailureText() const { return failure_; }
  // Whether a request has come since Listen; cheap enough for every pass.
  bool Requested() const;

  // Asks the copy listening under `name` to end. True when the request is
  // left for it, or (Windows) when no copy listens, so nothing is to end.
  // False when the request cannot be left, with the reason in `failure`
  // (UTF-8, a sentence for the user).
  static bool Send(const std::u16string& name, std::string& failure);

 private:
  struct State;
  // Frees the state (the per-OS files define it); null does nothing.
  static void Release(State* state);
  State* state_ = nullptr;
  std::string failure_;
};

}  // namespace Murmurel::platform
