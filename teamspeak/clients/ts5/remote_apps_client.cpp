#include "teamspeak/clients/ts5/remote_apps_client.h"

#include <utility>

#include "platform/diagnostic_log.h"

namespace Murmurel {

namespace {

constexpr char kLogTopic[] = "remoteapps";

connectionSettings driverSettings(const remoteAppsOptions& options, peerCheck& peer) {
  connectionSettings settings;
  settings.name = "Remote Apps";
  settings.port = options.port;
  settings.retry = remoteAppsRetry::kPauses;
  settings.longestWaitMs = options.waitMs > 0 ? static_cast<uint32_t>(options.waitMs) : 1;
  // A session waiting for the user's approval goes on while another
  // client is read: the user may be answering it.
  settings.offEndsSession = false;
  settings.clock = options.clock;
  // No stored key, no request for the user's approval to another user's
  // listener: its "approved" would replace the user's key.
  const uint16_t port = options.port;
  settings.checkPeer = [&peer, port](platform::Socket& socket, std::string& why) {
    return peer.admit(socket, port, why);
  };
  return settings;
}

}  // namespace

remoteAppsClient::remoteAppsClient(remoteAppsOptions options, remoteAppsKeyStore& keys)
    : options_(std::move(options)), keys_(keys), driver_(driverSettings(options_, peer_), *this) {}

remoteAppsClient::~remoteAppsClient() { stop(); }

void remoteAppsClient::start() {
  // The view below is the thread's to make once it runs.
  if (driver_.started()) return;
  publish();
  // Without its thread the client follows nothing for this run: said once
  // in the log and on the page; the rest of the applet goes on.
  std::string failure;
  if (!driver_.start(failure)) {
    link_ = connectionState::notStarted;
    publish();
    platform::LogLine("Remote Apps is off for this run: " + failure);
  }
}

void remoteAppsClient::stop() { driver_.stop(); }

void remoteAppsClient::pressMic() {
  micPresses_.fetch_add(1);
  driver_.wake();
}

void remoteAppsClient::pressSpeaker() {
  speakerPresses_.fetch_add(1);
  driver_.wake();
}

// A new view only when the session's revision or the link state moved.
void remoteAppsClient::publish() {
  const remoteAppsSession* session = session_ ? &*session_ : nullptr;
  const uint64_t revision = session != nullptr ? session->revision() : 0;
  if (revision != shownRevision_ || link_ != shownLink_) {
    shownRevision_ = revision;
    shownLink_ = link_;
    ++revision_;
  }
  mailbox_.publish(revision_, [&](remoteAppsView& view) {
    fillRemoteView(session, link_, names_, view);
  });
}

void remoteAppsClient::logPhase() {
  if (!session_) return;
  remoteAppsPhase phase = session_->phase();
  if (phase == loggedPhase_ && session_->askingUser() == loggedAsking_) return;
  if (phase == remoteAppsPhase::waitingApproval && loggedPhase_ != phase) {
    platform::LogLine("Remote Apps reached on 127.0.0.1:" + std::to_string(options_.port) +
                      (session_->sentStoredKey() ? ", stored key sent" : ", new request sent"));
  }
  if (phase == remoteAppsPhase::waitingApproval && session_->askingUser() && !loggedAsking_) {
    platform::LogLine("Remote Apps: waiting for approval in TeamSpeak (its notifications)");
  }
  if (phase == remoteAppsPhase::approved && loggedPhase_ != phase) {
    switch (keyFate_) {
      case keyFate::stored:
        platform::LogLine("Remote Apps: approved, new key stored");
        break;
      case keyFate::notStored:
        platform::LogLine(
            "Remote Apps: approved, but the new key could not be stored in the settings: it is "
            "kept for this run and stored again at the next approval");
        break;
      case keyFate::storedLate:
        platform::LogLine("Remote Apps: approved, the key kept for this run is stored now");
        break;
      case keyFate::none:
        platform::LogLine(unstoredKey_.empty()
                              ? "Remote Apps: approved"
                              : "Remote Apps: approved; the key kept for this run still "
                                "cannot be stored");
        break;
    }
  }
  loggedPhase_ = phase;
  loggedAsking_ = session_->askingUser();
}

void remoteAppsClient::unreachable(uint32_t now) {
  (void)now;
  link_ = connectionState::notRunning;
  publish();
  answering_ = false;
  platform::LogState(kLogTopic, "Remote Apps: nothing listens on 127.0.0.1:" +
                                    std::to_string(options_.port));
}

// Our own system refused the attempt: the page as when nothing listens, the
// log with why.
void remoteAppsClient::cannotConnect(uint32_t now, const std::string& why) {
  (void)now;
  link_ = connectionState::notRunning;
  publish();
  answering_ = false;
  platform::LogState(kLogTopic, "Remote Apps: cannot connect to 127.0.0.1:" +
                                    std::to_string(options_.port) + ": " + why);
}

void remoteAppsClient::peerRefused(uint32_t now, const std::string& why) {
  (void)now;
  link_ = connectionState::otherUsersPort;
  publish();
  answering_ = false;
  platform::LogState(kLogTopic, "Remote Apps: " + why + "; looking again later");
}

void remoteAppsClient::opened(uint32_t now) {
  // The peer passed the driver's check before the stored key is read.
  // A stored key that this listener refused is not sent to it again (a new
  // request is); a new listener is offered it. Where listeners cannot be
  // told apart, a refusal means a new request until one is approved.
  std::string key;
  if (peer_.listenerKnown() || !retry_.sendEmptyKey()) {
    key = unstoredKey_.empty() ? keys_.load() : unstoredKey_;
  }
  if (peer_.listenerKnown() && peer_.refusedBefore(key)) key.clear();
  sentKey_ = key;
  session_.emplace(std::move(key), options_.version, options_.limits);
  if (micWorks_) session_->markWorking(remoteButton::mic);
  if (speakerWorks_) session_->markWorking(remoteButton::speaker);
  loggedPhase_ = remoteAppsPhase::idle;
  loggedAsking_ = false;
  keyFate_ = keyFate::none;
  approvalSeen_ = false;
  // Presses made while there was no session are not for this one.
  micHandled_ = micPresses_.load();
  speakerHandled_ = speakerPresses_.load();
  session_->start(options_.port, now);
}

void remoteAppsClient::received(const char* data, std::size_t size, uint32_t now) {
  if (session_ && session_->phase() != remoteAppsPhase::ended) session_->feed(data, size, now);
}

void remoteAppsClient::lost(uint32_t now) {
  if (session_) session_->socketClosed(now);
}

std::string& remoteAppsClient::outgoing() { return session_ ? session_->outgoing() : noBytes_; }

bool remoteAppsClient::finished() const {
  return session_ && session_->phase() == remoteAppsPhase::ended;
}

bool remoteAppsClient::idle() const {
  // A session waiting for its handshake or answer waits for the peer.
  return !session_ || session_->phase() == remoteAppsPhase::approved ||
         session_->phase() == remoteAppsPhase::ended;
}

void remoteAppsClient::closing() {
  if (session_) session_->close();
}

// A key handed out is stored; one that cannot be is kept in memory (the
// next sessions of this run send it) and stored again at the next
// approval. The approval's log line says which.
void remoteAppsClient::keepKey(remoteAppsSession& session) {
  if (session.phase() != remoteAppsPhase::approved) return;
  retry_.approved();
  if (session.hasIssuedKey()) {
    std::string issued = session.takeIssuedKey();
    if (keys_.store(issued)) {
      unstoredKey_.clear();
      keyFate_ = keyFate::stored;
    } else {
      unstoredKey_ = std::move(issued);
      keyFate_ = keyFate::notStored;
    }
    approvalSeen_ = true;
    return;
  }
  if (approvalSeen_) return;
  approvalSeen_ = true;
  if (!unstoredKey_.empty() && keys_.store(unstoredKey_)) {
    unstoredKey_.clear();
    keyFate_ = keyFate::storedLate;
  }
}

uint32_t remoteAppsClient::service(uint32_t now) {
  if (!session_) {
    micHandled_ = micPresses_.load();
    speakerHandled_ = speakerPresses_.load();
    publish();
    return kNoDeadline;
  }
  remoteAppsSession& session = *session_;
  const uint32_t mic = micPresses_.load();
  const uint32_t speaker = speakerPresses_.load();
  for (; micHandled_ != mic; ++micHandled_) session.pressButton(remoteButton::mic, now);
  for (; speakerHandled_ != speaker; ++speakerHandled_) {
    session.pressButton(remoteButton::speaker, now);
  }
  session.tick(now);
  micWorks_ = micWorks_ || session.buttonWorks(remoteButton::mic);
  speakerWorks_ = speakerWorks_ || session.buttonWorks(remoteButton::speaker);
  keepKey(session);
  // The log line of an approval says what became of its key.
  logPhase();
  // An ended session's flag is set with its view, in ended().
  if (session.phase() != remoteAppsPhase::ended) {
    answering_ = session.phase() == remoteAppsPhase::approved ||
                 session.phase() == remoteAppsPhase::waitingApproval;
  }
  if (session.phase() == remoteAppsPhase::waitingApproval) {
    link_ = session.askingUser() ? connectionState::waitingApproval : connectionState::connecting;
  }
  // What the pass shows goes out before our answers (the driver sends
  // after this), so that once a peer has our pong to a ping the view
  // holds everything sent before it.
  publish();
  return session.msUntilDue(now);
}

sessionEnd remoteAppsClient::ended(uint32_t now) {
  (void)now;
  const remoteAppsEnd end = session_->endReason();
  const bool storedKey = session_->sentStoredKey();
  const sessionEnd verdict = retry_.afterSession(end, storedKey);
  if (end == remoteAppsEnd::notAllowed && storedKey) peer_.keyRefused(sentKey_);
  sentKey_.clear();
  switch (end) {
    case remoteAppsEnd::notAllowed:
      link_ = connectionState::notAllowed;
      platform::LogLine("Remote Apps: refused, Murmurel is not allowed (" + session_->problem() +
                        "); asking again in " +
                        std::to_string(remoteAppsRetry::kNotAllowedPauseMs / 1000) + " s" +
                        (storedKey ? " with a new request" : ""));
      break;
    case remoteAppsEnd::notRemoteApps:
      link_ = connectionState::notRunning;
      platform::LogLine("Remote Apps: port " + std::to_string(options_.port) +
                        " does not answer as Remote Apps (" + session_->problem() + ")");
      break;
    case remoteAppsEnd::fault:
      link_ = connectionState::protocolFault;
      platform::LogLine("Remote Apps: " + session_->problem() + "; connection closed");
      break;
    default:
      link_ = connectionState::notRunning;
      platform::LogLine("Remote Apps: " + session_->problem());
      break;
  }
  platform::LogState(kLogTopic, "");
  session_.reset();
  // The view first, so that whoever sees the answer change finds the view
  // already saying why. A refusal is an answer too: auto keeps showing it
  // rather than "not running", until nothing listens any more.
  publish();
  answering_ = end == remoteAppsEnd::notAllowed;
  return verdict;
}

}  // namespace Murmurel
