/*
 * Decides from the owner of a local listener whether a session may begin, and remembers which
 * listener turned down which key. Each admission resets lastListener_, which the refusal methods
 * then read, so they must be called after the admission they concern.
 */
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
  // Cleared before the verdict, so an unknown or foreign owner cannot leave an earlier listener to
  // be blamed by keyRefused.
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
      // The client says it, with what it does next.
      return false;
    case platform::PeerOwnerKind::ownUser:
      break;
  }
  lastListener_ = owner.listener;
  say(client_ + ": " + where + " is this user's (" + owner.owner + ")");
  return true;
}

void peerCheck::keyRefused(const std::string& key) {
  // A pair already held is not added again, so repeats push no other pair out.
  if (lastListener_.empty() || refusedBefore(key)) return;
  // With 16 pairs held, a 17th drops the oldest, which refusedBefore then no longer reports.
  if (refusals_.size() >= kRememberedRefusals) refusals_.pop_front();
  refusals_.emplace_back(lastListener_, key);
  say(client_ + ": the listener " + lastListener_ +
      " refused the key: it is not sent to that listener again");
}

bool peerCheck::refusedBefore(const std::string& key) const {
  if (lastListener_.empty()) return false;
  // Both halves must match: after (A, k1), neither (A, k2) nor (B, k1) counts as refused.
  return std::find(refusals_.begin(), refusals_.end(), std::make_pair(lastListener_, key)) !=
         refusals_.end();
}

}  // namespace Murmurel
