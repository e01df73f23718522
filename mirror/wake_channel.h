// The server thread's wake-up: the platform's proven wake channel, as the
// mailbox's waker, so a pass that changes something ends the server's
// wait in its poll.
#pragma once

#include <string>

#include "mirror/mirror_mailbox.h"
#include "platform/wake_channel.h"

namespace Murmurel {

class wakeChannel final : public mirrorMailbox::waker {
 public:
  bool open(std::string& error) { return channel_.Open(error); }
  void close() { channel_.Close(); }
  void wake() override { channel_.Wake(); }
  void drain() { channel_.Drain(); }
  platform::Socket& receiver() { return channel_.Receiver(); }

 private:
  platform::WakeChannel channel_;
};

}  // namespace Murmurel
