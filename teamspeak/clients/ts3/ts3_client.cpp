#include "teamspeak/clients/ts3/ts3_client.h"

#include <utility>

namespace Murmurel {

namespace {

constexpr uint32_t kLongestPauseMs = 10000;

bool waitsForTheUser(cqStatus status) {
  return status == cqStatus::keyMissing || status == cqStatus::keyRefused;
}

connectionSettings driverSettings(const ts3Client::options& options, connectionObserver& observer,
                                  peerCheck& peer) {
  connectionSettings settings;
  settings.name = "ClientQuery";
  settings.port = options.port;
  settings.retry = retryPauses{options.firstPauseMs, kLongestPauseMs};
  settings.longestWaitMs = options.longestWaitMs;
  settings.offEndsSession = true;
  settings.observer = &observer;
  // No key, no auth, not even our greeting's answer to another user's
  // listener.
  const uint16_t port = options.port;
  settings.checkPeer = [&peer, port](platform::Socket& socket, std::string& why) {
    return peer.admit(socket, port, why);
  };
  return settings;
}

}  // namespace

ts3Client::ts3Client(options settings)
    : options_(std::move(settings)), driver_(driverSettings(options_, settle_, peer_), *this) {
  driver_.setActive(options_.active);
  publish();
  // Without its thread the client follows nothing for this run: said once
  // in the log and on the page; the rest of the applet goes on.
  std::string failure;
  if (!driver_.start(failure)) {
    state_ = link::noThread;
    note("ClientQuery is off for this run: " + failure);
    publish();
  }
}

ts3Client::~ts3Client() { driver_.stop(); }

// One line per change: a note already logged is not logged again until
// the session reaches its tab or nothing answers any more (so a refused
// key retried every ten seconds says so once); a tab followed always is.
void ts3Client::note(const std::string& line) {
  const bool always = line.rfind("ClientQuery: following", 0) == 0;
  if (!always && !logged_.insert(line).second) return;
  if (options_.log) options_.log(line);
}

connectionState ts3Client::linkState() const {
  if (state_ == link::noThread) return connectionState::notStarted;
  if (state_ == link::otherUser) return connectionState::otherUsersPort;
  if (state_ != link::inSession || !session_) return connectionState::notRunning;
  switch (session_->status()) {
    case cqStatus::ready:
      return connectionState::connected;
    case cqStatus::connecting:
      // Until the greeting says it is ClientQuery, the peer is what the
      // last attempt found.
      return session_->greeted()                    ? connectionState::connecting
             : lastEnded_ == cqStatus::keyMissing ? connectionState::keyMissing
             : lastEnded_ == cqStatus::keyRefused ? connectionState::keyRefused
                                                  : connectionState::notRunning;
    case cqStatus::keyMissing:
      return connectionState::keyMissing;
    case cqStatus::keyRefused:
      return connectionState::keyRefused;
    case cqStatus::tabNotConnected:
      return connectionState::disconnected;
    case cqStatus::notClientQuery:
    case cqStatus::broken:
      break;
  }
  return connectionState::notRunning;
}

void ts3Client::updateAnswers() {
  bool answers = false;
  if (state_ == link::inSession && session_) {
    const cqStatus status = session_->status();
    // A new attempt after a key trouble answers as the last one did.
    answers = status == cqStatus::connecting
                  ? session_->greeted() || waitsForTheUser(lastEnded_)
                  : status != cqStatus::notClientQuery && status != cqStatus::broken;
  }
  answers_ = answers;
}

// A new view only when the model or the connection state changed: the pass
// then copies nothing and its rosters stay as they were built.
void ts3Client::publish() {
  const connectionState state = linkState();
  const bool ready = session_ && state_ == link::inSession &&
                     session_->status() == cqStatus::ready;
  const uint64_t generation = ready ? session_->generation() : 0;
  const cqSession* session = ready ? session_.get() : nullptr;
  if (generation != shownGeneration_ || state != shownState_ ||
      session != shownSession_) {
    shownGeneration_ = generation;
    shownState_ = state;
    shownSession_ = session;
    ++revision_;
  }
  mailbox_.publish(revision_, [&](cqView& view) {
    view.serial = nextViewSerial();
    if (ready) {
      fillView(*session_, view);
    } else {
      view.connected = false;
    }
    view.connection = state;
  });
}

void ts3Client::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  mailbox_.take(view_);
  fillSnapshot(view_, request, snapshot);
}

void ts3Client::toggleMic() {
  micPresses_.fetch_add(1);
  driver_.wake();
}

void ts3Client::toggleSpeaker() {
  speakerPresses_.fetch_add(1);
  driver_.wake();
}

void ts3Client::opened(uint32_t now) {
  key_ = options_.key ? options_.key() : std::string();
  // A key is not sent again where it was refused: to that listener where
  // listeners can be told apart (a real client started later gets it),
  // else to anyone this run, until the user gives another.
  const bool refused = peer_.listenerKnown() ? peer_.refusedBefore(key_)
                                             : refusedKeyKnown_ && key_ == refusedKey_;
  session_ = std::make_unique<cqSession>(key_, now, refused);
  reader_ = cqLineReader();
  out_.clear();
  ended_ = false;
  sawReady_ = false;
  faulted_ = false;
  state_ = link::inSession;
  // Presses made while there was no session are not for this one.
  micHandled_ = micPresses_.load();
  speakerHandled_ = speakerPresses_.load();
}

void ts3Client::received(const char* data, std::size_t size, uint32_t now) {
  if (!session_ || ended_) return;
  if (!reader_.feedParts(data, size, [&](std::string_view part, bool more) {
        session_->onLinePart(part, more, now);
      })) {
    note("ClientQuery sent a line longer than 64 KiB; reconnecting");
    ended_ = true;
    faulted_ = true;
  }
}

void ts3Client::lost(uint32_t now) {
  (void)now;
  if (session_) ended_ = true;
}

void ts3Client::unreachable(uint32_t now) {
  (void)now;
  if (state_ != link::notRunning) logged_.clear();
  state_ = link::notRunning;
  lastEnded_ = cqStatus::broken;
  note("ClientQuery: nothing answers on 127.0.0.1:" + std::to_string(options_.port));
}

// Our own system refused the attempt: nothing is known of the client, and
// the page says what it says when none answers, but the log tells why.
void ts3Client::cannotConnect(uint32_t now, const std::string& why) {
  (void)now;
  if (state_ != link::notRunning) logged_.clear();
  state_ = link::notRunning;
  lastEnded_ = cqStatus::broken;
  note("ClientQuery: cannot connect to 127.0.0.1:" + std::to_string(options_.port) + ": " + why);
  updateAnswers();
  publish();
}

void ts3Client::peerRefused(uint32_t now, const std::string& why) {
  (void)now;
  if (state_ != link::otherUser) logged_.clear();
  state_ = link::otherUser;
  lastEnded_ = cqStatus::broken;
  note("ClientQuery: " + why + "; looking again later");
  updateAnswers();
  publish();
}

uint32_t ts3Client::service(uint32_t now) {
  if (!session_ || ended_) {
    // No session: presses have nothing to go to.
    micHandled_ = micPresses_.load();
    speakerHandled_ = speakerPresses_.load();
    updateAnswers();
    publish();
    return kNoDeadline;
  }
  cqSession& session = *session_;
  const uint32_t mic = micPresses_.load();
  const uint32_t speaker = speakerPresses_.load();
  for (; micHandled_ != mic; ++micHandled_) session.toggleMic();
  for (; speakerHandled_ != speaker; ++speakerHandled_) session.toggleSpeaker();
  session.onTime(now);
  for (const std::string& line : session.notes()) note(line);
  session.notes().clear();
  if (session.status() == cqStatus::ready && !sawReady_) {
    sawReady_ = true;
    logged_.clear();
  }
  if (session.wantsClose()) ended_ = true;
  out_ += session.output();
  session.output().clear();
  updateAnswers();
  publish();
  // The session looks at the time for its keep-alive and its answer
  // timeouts; between them it needs nothing.
  return session.msUntilDue(now);
}

sessionEnd ts3Client::ended(uint32_t now) {
  (void)now;
  const cqStatus status = session_->status();
  lastEnded_ = status;
  if (status == cqStatus::keyRefused) {
    peer_.keyRefused(key_);
    if (refusedKey_ != key_) {
      refusedKey_ = key_;
      refusedKeyKnown_ = true;
    }
  }
  // A key or greeting trouble shows until the next attempt; a dropped
  // connection is a client that went.
  if (status != cqStatus::keyRefused && status != cqStatus::keyMissing) {
    state_ = link::notRunning;
  }
  ended_ = false;
  updateAnswers();
  publish();
  // A session that got through to the tab (on a server or not) and
  // ended without breaking the protocol is a client that went away: try again soon. Everything else
  // (no ClientQuery, a key trouble, a peer that stopped answering or sent
  // a line too long) waits the growing pause.
  const bool worked =
      (status == cqStatus::ready || status == cqStatus::tabNotConnected) && !faulted_;
  return worked ? sessionEnd::workedAndEnded : sessionEnd::failed;
}

}  // namespace Murmurel
