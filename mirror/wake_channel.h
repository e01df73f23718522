// A way for another thread to end the server's wait in its poll: a
// connected pair of loopback sockets, the receiving end polled with the
// others. A poll can wait on sockets only (on Windows too), so a socket
// it is.
#pragma once

#include <atomic>
#include <string>

#include "mirror/mirror_mailbox.h"
#include "platform/socket.h"

namespace Murmurel {

class wakeChannel final : public mirrorMailbox::waker {
 public:
  // Makes the pair. False, with a sentence in `error`, when the system
  // refuses; nothing is open then.
  bool open(std::string& error);
  void close();

  // Any thread; never blocks. Wakes that come before the poll looks are
  // one wake.
  void wake() override;
  // The server thread, after its poll: reads what the wakes sent.
  void drain();
  platform::Socket& receiver() { return receiver_; }

 private:
  platform::Socket sender_;
  platform::Socket receiver_;
  std::atomic<bool> pending_{false};
};

}  // namespace Murmurel
