// Who a network client may give its key: after connect and before the
// session begins (the driver's checkPeer), the other end of this very
// connection is looked up by its port pair (platform/socket_owner.h). A
// listener of another user gets nothing: no key, no auth, no approval
// request. A key that a listener refused is not offered to that listener
// again (the client sends none, or asks anew), while a new listener (a
// real client started later) is offered it, and so is a new key. Where
// the system cannot tell the owner (Wine), the client goes on as it
// always did, and the log says so once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/socket_owner.h"

namespace Murmurel {

class peerCheck {
 public:
  // `client` names the client in the log ("ClientQuery", "Remote Apps").
  explicit peerCheck(std::string client);

  // The driver's checkPeer for a connection to 127.0.0.1:`port`: true when
  // the session may begin on `peer`; false, with `why` (a sentence for the
  // client's log line), when it may not. What it finds of our own user's
  // listeners is said in the log once per change, not once per attempt.
  bool admit(platform::Socket& peer, uint16_t port, std::string& why);
  // The same for an owner already found (tests give made-up ones).
  bool admitOwner(const platform::PeerOwner& owner, uint16_t port, std::string& why);

  // The listener of the connection admitted last refused `key`: it is not
  // offered that key again (a new listener is, and so is another key).
  void keyRefused(const std::string& key);
  // Whether the listener of the connection admitted last refused `key`
  // before. False where listeners cannot be told apart (see
  // listenerKnown).
  bool refusedBefore(const std::string& key) const;
  // Whether the connection admitted last has a listener we can tell from
  // another (false under Wine, or before any admission).
  bool listenerKnown() const { return !lastListener_.empty(); }

  // How many refusing listeners are remembered; older ones are forgotten.
  static constexpr std::size_t kRememberedRefusals = 16;

 private:
  void say(const std::string& text);
  const std::string client_;
  std::string lastListener_;
  // Listener and the key it refused, the latest last.
  std::deque<std::pair<std::string, std::string>> refusals_;
  bool unknownSaid_ = false;
};

}  // namespace Murmurel
