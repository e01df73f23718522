#include "teamspeak/connection/connection_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/thread.h"

namespace Murmurel {

namespace {

// Without a wake channel (the system refused the pair) the thread cannot
// be woken: it looks this often instead.
constexpr uint32_t kStepWithoutWakeMs = 50;
// A peer that never reads what we send is not one to keep.
constexpr std::size_t kMostUnsent = 256 * 1024;

}  // namespace

connectionDriver::connectionDriver(connectionSettings settings, connectionSession& session)
    : settings_(std::move(settings)), session_(session), retry_(settings_.retry) {
  nextPause_ = retry_.nextPauseMs();
}

connectionDriver::~connectionDriver() { stop(); }

uint32_t connectionDriver::now() const {
  return settings_.clock != nullptr ? settings_.clock() : platform::TickCount();
}

bool connectionDriver::start(std::string& failure) {
  if (thread_.joinable()) return true;
  // Without the pair (the system refused loopback sockets, which then
  // fail our connects too, and the mirror says so once) the thread looks
  // in short steps instead: no wake-up is lost, only a little time.
  std::string error;
  wake_.Open(error);
  running_ = true;
  if (!platform::StartThread(thread_, [this] { run(); }, failure, settings_.name)) {
    running_ = false;
    wake_.Close();
    return false;
  }
  return true;
}

void connectionDriver::stop() {
  if (!thread_.joinable()) return;
  running_ = false;
  wake();
  thread_.join();
  wake_.Close();
}

void connectionDriver::wake() {
  if (wake_.IsOpen()) wake_.Wake();
}

void connectionDriver::setActive(bool active) {
  // Asked every pass: a look first, so that no pass writes the flag (and
  // takes its cache line) when nothing changes.
  if (active_.load() == active) return;
  if (active_.exchange(active) != active) wake();
}

std::string connectionDriver::waitTopic() const {
  return std::string(settings_.name) + " wait";
}

// A wait the system refuses returns at once: without a pause the thread
// would spin. It sleeps the client's growing pause instead, in short
// steps so that the end is not held up, and says so once until a wait
// works again.
void connectionDriver::pauseAfterFailedWait(const std::string& failure) {
  waitFailedPauseMs_ = waitFailedPauseMs_ == 0
                           ? settings_.retry.shortestMs
                           : std::min(waitFailedPauseMs_ * 2, settings_.retry.longestMs);
  platform::LogState(waitTopic(), std::string(settings_.name) + ": the wait failed (" + failure +
                                      "); looking again after a pause");
  // Real time, whatever clock the session is given.
  for (uint32_t slept = 0; running_ && slept < waitFailedPauseMs_; slept += kStepWithoutWakeMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepWithoutWakeMs));
  }
}

void connectionDriver::run() {
  std::string unsent;
  bool connected = false;
  std::vector<char> buffer(16 * 1024);
  bool wasActive = active_.load();
  uint64_t round = 0;
  uint64_t connectedIn = 0;
  while (running_) {
    ++round;
    rounds_.fetch_add(1, std::memory_order_relaxed);
    if (settings_.observer != nullptr) settings_.observer->roundBegins(round);
    uint64_t endedSessionOf = 0;
    // busy: the round moved bytes or changed the connection, so the next
    // one follows at once (a settle asked meanwhile is answered by it).
    // quiet: besides, nothing is left to send and the session waits for
    // nothing; a session that waits for its peer sleeps like any other.
    bool busy = false;
    uint32_t t = now();
    const bool active = active_.load();
    // Switched on: the user waits for this client now, not for its pause.
    if (active && !wasActive) retry_.attemptNow();
    wasActive = active;

    if (connected && !active && settings_.offEndsSession) {
      session_.closing();
      const std::string& last = session_.outgoing();
      if (!last.empty()) socket_.Send(last.data(), last.size());
      session_.outgoing().clear();
      session_.lost(t);
    }
    if (!connected && active && retry_.due(t)) {
      platform::ConnectFailure failure;
      socket_ = platform::Socket::Connect("127.0.0.1", settings_.port, settings_.connectWaitMs,
                                          &failure);
      t = now();
      std::string why;
      if (!socket_.IsValid() && !failure.nothingListens) {
        // Our own call failed: nothing is known of the peer.
        session_.cannotConnect(t, failure.text);
        retry_.failed(t);
      } else if (socket_.IsValid() && settings_.checkPeer && !settings_.checkPeer(socket_, why)) {
        // Something answers, so not "nothing answers": the session says
        // what it was, and the pause grows as for any failed attempt.
        socket_.Close();
        session_.peerRefused(t, why);
        retry_.failed(t);
      } else if (!socket_.IsValid()) {
        // The attempt began after any settle asked before it and found
        // nothing: settled, also when the next follows at once.
        session_.unreachable(t);
        retry_.failed(t);
      } else {
        // A press is one small write: sent at once, not held back by the
        // kernel until the peer acknowledges the write before it.
        socket_.SetNoDelay();
        connected = true;
        connectedIn = round;
        unsent.clear();
        session_.opened(t);
        busy = true;
      }
    }

    // Bounded reads: what is there now, up to the limit.
    bool read = false;
    if (connected) {
      std::size_t taken = 0;
      while (taken < settings_.readLimit) {
        const std::size_t want = std::min(buffer.size(), settings_.readLimit - taken);
        const long got = socket_.Receive(buffer.data(), want);
        if (got == -1) break;
        if (got <= 0) {
          session_.lost(t);
          read = true;
          break;
        }
        read = true;
        taken += static_cast<std::size_t>(got);
        session_.received(buffer.data(), static_cast<std::size_t>(got), t);
        if (session_.finished()) break;
      }
      // More beyond the limit waits for the next round, which follows at once.
    }
    if (read) busy = true;

    const uint32_t sessionWait = session_.service(t);

    bool sent = false;
    if (connected) {
      std::string& out = session_.outgoing();
      unsent += out;
      out.clear();
      while (!unsent.empty()) {
        const long n = socket_.Send(unsent.data(), unsent.size());
        if (n < 0) {
          session_.lost(t);
          break;
        }
        if (n == 0) break;
        unsent.erase(0, static_cast<std::size_t>(n));
        sent = true;
      }
      if (unsent.size() > kMostUnsent) session_.lost(t);
      if (sent) busy = true;
      if (session_.finished()) {
        socket_.Close();
        connected = false;
        unsent.clear();
        const sessionEnd end = session_.ended(t);
        if (end == sessionEnd::workedAndEnded) {
          retry_.workedAndEnded(t);
        } else if (end == sessionEnd::fixedPause) {
          retry_.waitFixed(t, session_.fixedPauseMs());
        } else {
          retry_.failed(t);
        }
        busy = true;
        endedSessionOf = connectedIn;
      }
    }
    nextPause_ = retry_.nextPauseMs();
    const bool quiet = !busy && unsent.empty() && (!connected || session_.idle());

    if (settings_.observer != nullptr) {
      settings_.observer->roundEnded(round, quiet ? round : endedSessionOf);
    }
    if (!running_) break;

    // The wait: until bytes come (or room to send them), a wake, the
    // session's deadline, or the next attempt. A busy round looks again at
    // once.
    uint32_t wait = settings_.longestWaitMs;
    wait = std::min(wait, sessionWait);
    if (!connected && active_.load()) wait = std::min(wait, retry_.msUntilDue(now()));
    if (busy) wait = 0;
    if (!wake_.IsOpen()) wait = std::min(wait, kStepWithoutWakeMs);
    platform::PollRequest requests[2];
    std::size_t count = 0;
    if (wake_.IsOpen()) {
      requests[count].socket = &wake_.Receiver();
      requests[count].wantRead = true;
      ++count;
    }
    if (connected) {
      requests[count].socket = &socket_;
      requests[count].wantRead = true;
      requests[count].wantWrite = !unsent.empty();
      ++count;
    }
    if (wait > 0) {
      std::string failure;
      platform::PollSockets(requests, count,
                            static_cast<int>(std::min<uint32_t>(wait, 0x7FFFFFFF)), &failure);
      if (!failure.empty()) {
        pauseAfterFailedWait(failure);
      } else if (waitFailedPauseMs_ != 0) {
        waitFailedPauseMs_ = 0;
        platform::LogState(waitTopic(), "");
      }
    }
    if (wake_.IsOpen()) wake_.Drain();
  }
  if (connected) {
    session_.closing();
    const std::string& last = session_.outgoing();
    if (!last.empty()) socket_.Send(last.data(), last.size());
    session_.outgoing().clear();
  }
  socket_.Close();
}

}  // namespace Murmurel
