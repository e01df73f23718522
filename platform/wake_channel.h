// A way for one thread to end another's wait in a socket poll: a
// connected pair of loopback sockets, the receiving end polled with the
// others. A poll can wait on sockets only (on Windows too), so a socket it
// is. Another program may connect to the short-lived listener as well:
// the pair is made only with the end that sends a random proof.
#pragma once

#include <atomic>
#include <string>

#include "platform/socket.h"

namespace Murmurel::platform {

class WakeChannel {
 public:
  // Makes the pair. False, with a sentence in `error`, when the system
  // refuses; nothing is open then.
  bool Open(std::string& error);
  void Close();
  bool IsOpen() const { return receiver_.IsValid(); }

  // Any thread; never blocks. Wakes that come before the poll looks are
  // one wake.
  void Wake();
  // The polling thread, after its poll: reads what the wakes sent.
  void Drain();
  Socket& Receiver() { return receiver_; }

 private:
  Socket sender_;
  Socket receiver_;
  std::atomic<bool> pending_{false};
};

}  // namespace Murmurel::platform
