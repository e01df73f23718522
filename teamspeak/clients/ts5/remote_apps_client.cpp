#include "teamspeak/clients/ts5/remote_apps_client.h"

#include <chrono>
#include <utility>

#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/thread.h"

namespace Murmurel {

namespace {

constexpr char kLogTopic[] = "remoteapps";
// A peer that never reads our few small messages is not one to keep.
constexpr size_t kMaxOutgoing = 256 * 1024;
// The longest sleep of a thread switched off; switching on wakes it at once.
constexpr int kIdleWaitMs = 5000;

bool due(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace

remoteAppsClient::remoteAppsClient(remoteAppsOptions options, remoteAppsKeyStore& keys)
    : options_(std::move(options)), keys_(keys) {}

remoteAppsClient::~remoteAppsClient() { stop(); }

uint32_t remoteAppsClient::now() const {
  return options_.clock != nullptr ? options_.clock() : platform::TickCount();
}

void remoteAppsClient::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  nextAttemptAt_ = this->now();
  publish();
  // Without its thread the client follows nothing for this run: said once
  // in the log and on the page; the rest of the applet goes on.
  std::string failure;
  if (!platform::StartThread(thread_, [this] { run(); }, failure, "Remote Apps")) {
    link_ = connectionState::notStarted;
    publish();
    platform::LogLine("Remote Apps is off for this run: " + failure);
  }
}

void remoteAppsClient::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void remoteAppsClient::setActive(bool on) {
  if (active_.load() == on) return;
  {
    // Under the wait's lock, so the thread cannot miss it between its look
    // and its sleep.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    active_ = on;
  }
  wake_.notify_all();
}

bool remoteAppsClient::takeView(remoteAppsView& view) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sharedSerial_ == takenSerial_) return false;
  std::swap(view, shared_);
  takenSerial_ = sharedSerial_;
  return true;
}

void remoteAppsClient::publish() {
  const remoteAppsSession* session = session_ ? &*session_ : nullptr;
  uint64_t revision = session != nullptr ? session->revision() : 0;
  if (revision == publishedRevision_ && link_ == publishedLink_) return;
  publishedRevision_ = revision;
  publishedLink_ = link_;
  fillRemoteView(session, link_, back_);
  std::lock_guard<std::mutex> lock(mutex_);
  std::swap(back_, shared_);
  ++sharedSerial_;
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
    platform::LogLine(session_->hasIssuedKey() ? "Remote Apps: approved, new key stored"
                                               : "Remote Apps: approved");
  }
  loggedPhase_ = phase;
  loggedAsking_ = session_->askingUser();
}

void remoteAppsClient::attempt(uint32_t now) {
  socket_ = platform::Socket::Connect("127.0.0.1", options_.port, 1000);
  if (!socket_.IsValid()) {
    link_ = connectionState::notRunning;
    publish();
    answering_ = false;
    platform::LogState(kLogTopic, "Remote Apps: nothing listens on 127.0.0.1:" +
                                      std::to_string(options_.port));
    nextAttemptAt_ = now + retry_.afterUnreachable();
    return;
  }
  std::string key = retry_.sendEmptyKey() ? std::string() : keys_.load();
  session_.emplace(std::move(key), options_.version, options_.limits);
  if (micWorks_) session_->markWorking(remoteButton::mic);
  if (speakerWorks_) session_->markWorking(remoteButton::speaker);
  loggedPhase_ = remoteAppsPhase::idle;
  loggedAsking_ = false;
  if (!session_->start(options_.port, now)) endSession(now);
}

void remoteAppsClient::endSession(uint32_t now) {
  remoteAppsEnd end = session_->endReason();
  bool storedKey = session_->sentStoredKey();
  uint32_t pause = retry_.afterSession(end, storedKey);
  switch (end) {
    case remoteAppsEnd::notAllowed:
      link_ = connectionState::notAllowed;
      platform::LogLine("Remote Apps: refused, Murmurel is not allowed (" + session_->problem() +
                        "); asking again in " + std::to_string(pause / 1000) + " s" +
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
  socket_.Close();
  session_.reset();
  nextAttemptAt_ = now + pause;
  // The view first, so that whoever sees the answer change finds the view
  // already saying why. A refusal is an answer too: auto keeps showing it
  // rather than "not running", until nothing listens any more.
  publish();
  answering_ = end == remoteAppsEnd::notAllowed;
}

void remoteAppsClient::serviceSocket(uint32_t now) {
  remoteAppsSession& session = *session_;
  platform::PollRequest request;
  request.socket = &socket_;
  request.wantRead = true;
  request.wantWrite = !session.outgoing().empty();
  platform::PollSockets(&request, 1, options_.waitMs);
  now = this->now();
  if (request.readable) {
    char buffer[16 * 1024];
    for (int reads = 0; reads < 64; ++reads) {
      long got = socket_.Receive(buffer, sizeof buffer);
      if (got > 0) {
        session.feed(buffer, static_cast<size_t>(got), now);
        if (session.phase() == remoteAppsPhase::ended) break;
        continue;
      }
      if (got == 0 || got == -2) session.socketClosed(now);
      break;
    }
  }
  session.tick(now);
  micWorks_ = micWorks_ || session.buttonWorks(remoteButton::mic);
  speakerWorks_ = speakerWorks_ || session.buttonWorks(remoteButton::speaker);
  // The log line of an approval says whether a key came with it.
  logPhase();
  if (session.hasIssuedKey()) {
    keys_.store(session.takeIssuedKey());
    retry_.approved();
  } else if (session.phase() == remoteAppsPhase::approved) {
    retry_.approved();
  }
  // An ended session's flag is set with its view, in endSession.
  if (session.phase() != remoteAppsPhase::ended) {
    answering_ = session.phase() == remoteAppsPhase::approved ||
                 session.phase() == remoteAppsPhase::waitingApproval;
  }
  if (session.phase() == remoteAppsPhase::waitingApproval) {
    link_ = session.askingUser() ? connectionState::waitingApproval : connectionState::connecting;
  }
  // What the pass shows goes out before our answers, so that once a peer
  // has our pong to a ping the view holds everything sent before it.
  publish();
  std::string& out = session.outgoing();
  while (!out.empty()) {
    long sent = socket_.Send(out.data(), out.size());
    if (sent <= 0) {
      if (sent == -2) session.socketClosed(now);
      break;
    }
    out.erase(0, static_cast<size_t>(sent));
  }
  if (out.size() > kMaxOutgoing) session.socketClosed(now);
  if (session.phase() == remoteAppsPhase::ended) endSession(now);
}

void remoteAppsClient::run() {
  while (!stopping_) {
    uint32_t now = this->now();
    if (!session_) {
      if (active_ && due(now, nextAttemptAt_)) {
        attempt(now);
        publish();
      } else if (!active_) {
        // Switched off (auto mode, while TeamSpeak 2 answers): nothing to
        // do until switched on or stopped, both of which notify, so an
        // applet on TeamSpeak 2 pays no wake-ups for this thread.
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                       [this] { return stopping_.load() || active_.load(); });
      } else {
        // Real time, not the replaceable clock: a test's clock may not sleep.
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(options_.waitMs),
                       [this] { return stopping_.load(); });
      }
      continue;
    }
    uint32_t mic = micPresses_.load();
    uint32_t speaker = speakerPresses_.load();
    for (; micHandled_ != mic; ++micHandled_) session_->pressButton(remoteButton::mic, now);
    for (; speakerHandled_ != speaker; ++speakerHandled_) {
      session_->pressButton(remoteButton::speaker, now);
    }
    serviceSocket(now);
  }
  if (session_ && socket_.IsValid()) {
    session_->close();
    std::string& out = session_->outgoing();
    socket_.Send(out.data(), out.size());
  }
  socket_.Close();
}

}  // namespace Murmurel
