// The thread under a network voice client: connects to 127.0.0.1 on the
// client's port, moves bytes and time between the socket and the client's
// connectionSession, tries again as one retryPolicy says, and sleeps while
// nothing happens. It wakes for bytes that arrive, for a wake() (a press,
// the switch, the end, a test's settle) and for the session's next
// deadline (its keep-alive); no periodic wake shorter than that.
//
// Two places for the peer's checks: checkPeer runs after connect and
// before the session begins (before any secret is sent), and at most
// readLimit bytes are taken from the socket per wake.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "platform/wake_channel.h"
#include "teamspeak/connection/connection_session.h"
#include "teamspeak/connection/retry_policy.h"

namespace Murmurel {

// Told at the end of every round of the driver's loop (tests: the lockstep
// settle beside the driver). On the driver's thread.
class connectionObserver {
 public:
  virtual ~connectionObserver() = default;
  // Before round `round` (counted from 1) looks at anything.
  virtual void roundBegins(uint64_t round) = 0;
  // `quietSince`: 0 when the round did something (read, sent, left
  // something to send, or found the session busy); else the first round
  // whose view of the peer this one's verdict covers: itself when it found
  // nothing to do, or, for a round that ended a session, the round that
  // connected it (everything that session met is handled and shown).
  virtual void roundEnded(uint64_t round, uint64_t quietSince) = 0;
};

struct connectionSettings {
  // For the thread's refusal in the log ("ClientQuery", "Remote Apps").
  const char* name = "connection";
  uint16_t port = 0;
  retryPauses retry;
  uint32_t connectWaitMs = 1000;
  // The longest sleep while nothing is due (the session's deadline comes
  // sooner; tests set it long to show that a press does not wait for it).
  uint32_t longestWaitMs = 60000;
  // Switched off, the session under way ends (ClientQuery) or goes on to
  // its end (Remote Apps, where a connection waits for the user).
  bool offEndsSession = true;
  // At most this many bytes read per wake: a peer that floods us does not
  // hold the thread.
  std::size_t readLimit = 1024 * 1024;
  // After connect, before the session begins: false closes the connection
  // and counts as a failed attempt, with `why` for the log. Null: every
  // peer is taken.
  std::function<bool(platform::Socket& peer, std::string& why)> checkPeer;
  // The time; null: the system's tick count.
  uint32_t (*clock)() = nullptr;
  connectionObserver* observer = nullptr;
};

class connectionDriver {
 public:
  connectionDriver(connectionSettings settings, connectionSession& session);
  // Stops the thread.
  ~connectionDriver();
  connectionDriver(const connectionDriver&) = delete;
  connectionDriver& operator=(const connectionDriver&) = delete;

  // Starts the thread. False, with the system's reason, when it refuses.
  bool start(std::string& failure);
  // The session's last words sent, the connection closed, the thread
  // ended; idempotent.
  void stop();
  // Between a start that worked and the stop (the owner's thread asks).
  bool started() const { return thread_.joinable(); }

  // Any thread, never blocks: the thread looks at once (a press).
  void wake();
  // Switched off, no new connection is tried (see offEndsSession).
  void setActive(bool active);
  bool active() const { return active_.load(); }

  // How many rounds the thread made (tests, benchmarks): one after each
  // wait, and one more at once after a round that moved bytes, so a thread
  // that spins shows here as well as one that wakes too often.
  uint64_t roundCount() const { return rounds_.load(); }
  // The pause the next failed attempt waits (tests).
  uint32_t nextPauseMs() const { return nextPause_.load(); }

 private:
  void run();
  uint32_t now() const;
  std::string waitTopic() const;
  void pauseAfterFailedWait(const std::string& failure);

  const connectionSettings settings_;
  connectionSession& session_;
  retryPolicy retry_;
  platform::WakeChannel wake_;
  platform::Socket socket_;
  std::atomic<bool> running_{false};
  std::atomic<bool> active_{true};
  std::atomic<uint64_t> rounds_{0};
  std::atomic<uint32_t> nextPause_{0};
  // The driver's thread: the pause after the last failed wait (0: the
  // last wait worked).
  uint32_t waitFailedPauseMs_ = 0;
  std::thread thread_;
};

}  // namespace Murmurel
