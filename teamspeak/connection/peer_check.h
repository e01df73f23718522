// Who a network client may give its key: after connect and before the
// session begins (the driver's checkPeer), the other end of this very
// connection is looked up by its port pair (platform/socket_owner.h). A
// listener of another user gets nothing: no key, no auth, no approval
// request. A listener that refused our key once is not offered it again,
// while a new listener (a real client started later) is. Where the system
// cannot tell the owner (Wine), the client goes on as it always did, and
// the log says so once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/socket_owner.h"

namespace Murmurel {

class peerCheck {
 public:
  // `client` names the client in the log ("ClientQuery", "Remote Apps").
  explicit peerCheck(std::string client);

  // The driver's checkPeer for a connection to 127.0.0.1:`port`: true when
  // the session may begin on `peer`; false, with `why` (a sentence for the
  // log and the page), when it may not. Said in the log once per owner and
  // reason, not once per attempt.
  bool admit(platform::Socket& peer, uint16_t port, std::string& why);
  // The same for an owner already found (tests give made-up ones).
  bool admitOwner(const platform::PeerOwner& owner, uint16_t port, std::string& why);

  // The listener of the connection admitted last refused the key: it is
  // not offered the key again (a new one is).
  void keyRefused();

  // How many refusing listeners are remembered; older ones are forgotten.
  static constexpr std::size_t kRememberedRefusals = 16;

 private:
  void say(const std::string& text);
  const std::string client_;
  std::string lastListener_;
  std::deque<std::string> refusedListeners_;
  bool unknownSaid_ = false;
};

}  // namespace Murmurel
