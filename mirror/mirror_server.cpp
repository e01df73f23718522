#include "mirror/mirror_server.h"

#include <stdexcept>

#include "platform/thread.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <system_error>
#include <utility>

#include "mirror/http_request.h"
#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/random.h"
#include "platform/socket_owner.h"

namespace Murmurel {

namespace {

std::string hexOf(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

bool randomHex(size_t bytes, std::string& out) {
  uint8_t buffer[32];
  // At most 32 bytes fit the buffer; 16 bytes give 32 hex digits. On failure `out` is left as it
  // was.
  if (bytes > sizeof buffer || !platform::SecureRandomBytes(buffer, bytes)) return false;
  out = hexOf(buffer, bytes);
  return true;
}

std::atomic<mirrorServer::threadStarter> g_threadStarter{nullptr};

}  // namespace

void mirrorServer::setThreadStarterForTesting(threadStarter starter) {
  g_threadStarter.store(starter);
}

mirrorServer::mirrorServer(uint16_t port, mirrorLimits limits)
    : port_(port), limits_(limits), mailbox_(limits.maxPendingPresses) {}

mirrorServer::~mirrorServer() { stop(); }

bool mirrorServer::start(std::string& error) {
  // A second start while running succeeds and keeps the token and port already in use.
  if (running_.load()) return true;
  if (!randomHex(16, identity_.token) || !randomHex(8, identity_.runId)) {
    error = "the system gave no random numbers for the mirror's token";
    return false;
  }
  listener_ = platform::Socket::ListenLoopback(port_, error);
  if (!listener_.IsValid()) return false;
  if (!wake_.open(error)) {
    listener_.Close();
    return false;
  }
  // With port 0 the system chooses, so the real number is known only after listening; the router's
  // identity needs that one.
  port_ = listener_.LocalPort();
  identity_.port = port_;
  page_ = makeMirrorPage(identity_.token, identity_.runId);
  mailbox_.setWaker(&wake_);
  stop_ = false;
  // Set before the thread runs, so a frame drawn at once counts as shown.
  running_ = true;
  try {
    const threadStarter starter = g_threadStarter.load();
    std::string refused;
    if (starter != nullptr) {
      thread_ = starter(this);
    } else if (!platform::StartThread(thread_, [this] { run(); }, refused, "mirror")) {
      // Thrown only to reach the cleanup below, which a throwing starter shares; the text in
      // `refused` is not passed on.
      throw std::runtime_error(refused);
    }
  } catch (const std::exception&) {
    // A system out of threads: the applet goes on without the mirror.
    running_ = false;
    mailbox_.setWaker(nullptr);
    wake_.close();
    listener_.Close();
    error = "the system refused a thread for it";
    return false;
  }
  return true;
}

void mirrorServer::stop() {
  // Set before the wake, so the thread finds it when it comes out of its wait. The channel and the
  // listener are closed only after the join, because the thread polls both until then.
  stop_ = true;
  if (thread_.joinable()) {
    wake_.wake();
    thread_.join();
  }
  running_ = false;
  mailbox_.setWaker(nullptr);
  wake_.close();
  listener_.Close();
}

void mirrorServer::OnFrame(const LcdScreenBitmap& frame, uint32_t priorityWord) {
  mailbox_.commitPass(frame, priorityWord);
}

uint32_t mirrorServer::ReadSoftButtons() { return mailbox_.readSoftButtons(); }

void mirrorServer::publishState(const mirrorState& state) { mailbox_.stageState(state); }

int mirrorServer::pollTimeout(uint32_t now) const {
  if (lookAgain_) return 0;
  // Nobody connected: nothing can fall due, so wait for a connection.
  if (clients_.empty()) return -1;
  uint32_t soonest = UINT32_MAX;
  for (const auto& peer : clients_) soonest = std::min(soonest, peer->connection.msUntilDue(now));
  // Clamped because a value above INT_MAX could turn negative in the cast, and a negative timeout
  // stands for no deadline.
  return static_cast<int>(std::min<uint32_t>(soonest, INT_MAX));
}

void mirrorServer::acceptAll(uint32_t now) {
  for (;;) {
    platform::Socket accepted = listener_.Accept();
    if (!accepted.IsValid()) return;
    accepted.SetSendBuffer(limits_.sendBufferBytes);
    // Over the limit a connection is only told 503 and closed; as many
    // again as the limit wait for that, so the answer is not lost to a
    // reset. Beyond that they are closed at once.
    if (clients_.size() >= 2 * limits_.maxConnections) continue;
    size_t served = 0;
    for (const auto& peer : clients_) served += peer->connection.turnedAway() ? 0 : 1;
    const bool foreign = fromOtherUser(accepted);
    auto peer = std::make_unique<client>(std::move(accepted), now, limits_.times);
    if (foreign) {
      answerOtherUser(peer->connection.output());
      peer->connection.turnAway(now);
    } else if (served >= limits_.maxConnections) {
      answerBusy(peer->connection.output());
      peer->connection.turnAway(now);
    }
    clients_.push_back(std::move(peer));
  }
}

void mirrorServer::pauseAfterFailedWait(const std::string& failure) {
  if (failure.empty()) {
    if (waitPauseMs_ != 0) {
      waitPauseMs_ = 0;
      platform::LogState("mirror.wait", "browser mirror: waits on its connections again");
    }
    return;
  }
  // A wait that fails returns at once: without a pause the thread would
  // spin. The pause grows while the failure lasts; stop is looked at
  // between short sleeps.
  platform::LogState("mirror.wait", "browser mirror: cannot wait on its connections: " + failure +
                                        "; it tries again");
  waitPauseMs_ = waitPauseMs_ == 0 ? kFirstWaitPauseMs : std::min(waitPauseMs_ * 2, kLastWaitPauseMs);
  for (uint32_t slept = 0; slept < waitPauseMs_ && !stop_.load(); slept += kWaitPauseSliceMs) {
    platform::SleepMilliseconds(kWaitPauseSliceMs);
  }
}

bool mirrorServer::fromOtherUser(const platform::Socket& accepted) {
  const platform::PeerOwner owner = platform::FindPeerOwner(accepted);
  switch (owner.kind) {
    case platform::PeerOwnerKind::ownUser:
      return false;
    case platform::PeerOwnerKind::unknown:
      if (!ownerUnknownSaid_) {
        ownerUnknownSaid_ = true;
        platform::LogLine("browser mirror: who connects cannot be checked (" + owner.reason +
                          "); every local connection is served");
      }
      return false;
    case platform::PeerOwnerKind::otherUser:
      break;
  }
  // Said once per user; a machine has few, and past the bound they are
  // still refused, only no longer named.
  if (usersRefused_.size() < kUsersNamed && usersRefused_.insert(owner.user).second) {
    platform::LogLine("browser mirror: refused a connection of another user (" + owner.owner +
                      "): 403, nothing served");
  }
  return true;
}

void mirrorServer::serve(client& peer, bool readable, uint32_t now) {
  mirrorConnection& connection = peer.connection;
  if (readable) {
    char buffer[2048];
    long got = peer.socket.Receive(buffer, sizeof buffer);
    if (got == 0 || got == -2) {
      // A reset is what a browser that went away leaves; any reason is
      // said once, not once per connection.
      if (got == -2) {
        platform::LogState("mirror.receive", "browser mirror: cannot read from a browser: " +
                                                 platform::Socket::LastErrorText());
      }
      connection.ended();
      return;
    }
    if (got > 0 && connection.received(std::string_view(buffer, static_cast<size_t>(got)), now)) {
      mirrorAnswer answer =
          answerRequest(connection.parsed(), identity_, page_, snapshot_, connection.output());
      if (answer.press >= 0) mailbox_.press(answer.press);
      connection.respond(answer.stream, now);
    }
  }
  if (connection.readyForEvents()) {
    appendStreamEvents(snapshot_, connection.sentFrame, connection.sentState,
                       connection.output());
    connection.eventsQueued(now);
  }
  std::string_view unsent = connection.unsent();
  if (!unsent.empty()) {
    long sent = peer.socket.Send(unsent.data(), unsent.size());
    if (sent < 0) {
      platform::LogState("mirror.send", "browser mirror: cannot write to a browser: " +
                                            platform::Socket::LastErrorText());
      connection.ended();
      return;
    }
    connection.sentBytes(static_cast<size_t>(sent), now);
  }
  // A stream whose head has just gone out is owed the newest state and
  // frame. While another stream watches, no pass wakes the thread for
  // them until something changes, so it looks again at once.
  if (connection.readyForEvents() && (connection.sentState != snapshot_.stateSequence ||
                                      connection.sentFrame != snapshot_.frameSequence)) {
    lookAgain_ = true;
  }
  if (connection.tick(now) == mirrorConnection::due::shutdownSend) peer.socket.ShutdownSend();
}

void mirrorServer::run() {
  while (!stop_.load()) {
    const uint32_t before = platform::TickCount();
    requests_.clear();
    platform::PollRequest wakeUp;
    wakeUp.socket = &wake_.receiver();
    wakeUp.wantRead = true;
    requests_.push_back(wakeUp);
    platform::PollRequest listen;
    listen.socket = &listener_;
    listen.wantRead = true;
    requests_.push_back(listen);
    for (auto& peer : clients_) {
      platform::PollRequest request;
      request.socket = &peer->socket;
      request.wantRead = true;
      request.wantWrite = !peer->connection.unsent().empty();
      requests_.push_back(request);
    }
    std::string waitFailure;
    platform::PollSockets(requests_.data(), requests_.size(), pollTimeout(before), &waitFailure);
    wakeUps_.fetch_add(1);
    if (stop_.load()) break;
    pauseAfterFailedWait(waitFailure);
    if (stop_.load()) break;
    const uint32_t now = platform::TickCount();
    lookAgain_ = false;

    if (requests_[0].readable) wake_.drain();
    const size_t polled = clients_.size();
    if (requests_[1].readable) acceptAll(now);
    mailbox_.copyNewest(snapshot_);

    for (size_t i = 0; i < clients_.size(); ++i) {
      // Poll entries past the first two line up with the clients polled;
      // those accepted in this round have none yet.
      const bool readable = i < polled && requests_[i + 2].readable;
      serve(*clients_[i], readable, now);
    }
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [](const std::unique_ptr<client>& peer) {
                                    return peer->connection.phase() == connectionPhase::done;
                                  }),
                   clients_.end());
    if (!clients_.empty()) mailbox_.noteReader(now);
    bool streams = false;
    for (const auto& peer : clients_) streams = streams || peer->connection.streaming();
    if (streams && !watching_) {
      // A pass may have committed between the copy and now without waking
      // anyone: look once more before sleeping.
      lookAgain_ = true;
    }
    watching_ = streams;
    mailbox_.setWatching(streams);
  }
  clients_.clear();
  running_ = false;
}

}  // namespace Murmurel
