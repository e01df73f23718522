#include "teamspeak/connection/peer_check.h"

#include <algorithm>
#include <utility>

#include "platform/diagnostic_log.h"
#include "platform/socket.h"

namespace Murmurel {

peerCheck::peerCheck(std::string client) : client_(std::move(client)) {}

void peerCheck::say(const std::string& text) { platform::LogState("peer check " + client_, text); }

bool peerCheck::admit(platform::Socket& peer, uint16_t port, std::string& why) {
  return admitOwner(platform::FindPeerOwner(peer), port, why);
}

bool peerCheck::admitOwner(const platform::PeerOwner& owner, uint16_t port, std::string& why) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  lastListener_.clear();
  switch (owner.kind) {
    case platform::PeerOwnerKind::unknown:
      if (!unknownSaid_) {
        unknownSaid_ = true;
        platform::LogLine(client_ + ": the owner of " + where + " cannot be checked (" +
                          owner.reason + "); the key is sent as before");
      }
      return true;
    case platform::PeerOwnerKind::otherUser:
      why = "the listener on " + where + " is another user's (" + owner.owner +
            "): no key is sent to it";
      say(client_ + ": " + why);
      return false;
    case platform::PeerOwnerKind::ownUser:
      break;
  }
  if (!owner.listener.empty() &&
      std::find(refusedListeners_.begin(), refusedListeners_.end(), owner.listener) !=
          refusedListeners_.end()) {
    why = "the listener on " + where + " (" + owner.listener +
          ") refused the key before: it is not sent to it again";
    say(client_ + ": " + why);
    return false;
  }
  lastListener_ = owner.listener;
  say(client_ + ": " + where + " is this user's (" + owner.owner + ")");
  return true;
}

void peerCheck::keyRefused() {
  if (lastListener_.empty()) return;
  if (refusedListeners_.size() >= kRememberedRefusals) refusedListeners_.pop_front();
  refusedListeners_.push_back(lastListener_);
  lastListener_.clear();
}

}  // namespace Murmurel
