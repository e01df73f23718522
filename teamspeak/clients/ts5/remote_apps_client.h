// The Remote Apps connection on a thread of its own: connects to
// 127.0.0.1 on the configured port, runs one session at a time, tries
// again as remoteAppsRetry says, stores a key the client hands out, and
// publishes what the pass shows. The pass takes the newest view and never
// waits on the network.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "teamspeak/clients/ts5/remote_apps_view.h"

namespace Murmurel {

// Where the API key lives (the user's settings). Called on the connection
// thread only.
class remoteAppsKeyStore {
 public:
  virtual ~remoteAppsKeyStore() = default;
  virtual std::string load() = 0;
  virtual void store(const std::string& key) = 0;
};

struct remoteAppsOptions {
  uint16_t port = 5899;
  std::string version;
  // Longest wait of the thread on its socket; button presses and the end
  // of the applet are seen within this.
  int waitMs = 50;
  ws::frameLimits limits;
  // The time source for pauses and hints; null: the system's tick count.
  // Called on the connection thread.
  uint32_t (*clock)() = nullptr;
};

class remoteAppsClient {
 public:
  remoteAppsClient(remoteAppsOptions options, remoteAppsKeyStore& keys);
  ~remoteAppsClient();
  remoteAppsClient(const remoteAppsClient&) = delete;
  remoteAppsClient& operator=(const remoteAppsClient&) = delete;

  void start();
  // Closes the connection politely and ends the thread; idempotent.
  void stop();

  // Pass side. Swaps the newest view into `view` when there is one it has
  // not had; false (and `view` untouched) otherwise.
  bool takeView(remoteAppsView& view);
  void pressMic() { micPresses_.fetch_add(1); }
  void pressSpeaker() { speakerPresses_.fetch_add(1); }

  // While inactive no new connection is tried (auto mode, while another
  // client answers); a session under way goes on. Active from the start.
  void setActive(bool on);

  // Auto's "this client answers": a session waiting for the user or
  // approved, or the last one refused (until a connect finds nobody).
  bool answering() const { return answering_.load(); }

 private:
  void run();
  void attempt(uint32_t now);
  void endSession(uint32_t now);
  void serviceSocket(uint32_t now);
  void publish();
  void logPhase();
  uint32_t now() const;

  const remoteAppsOptions options_;
  remoteAppsKeyStore& keys_;
  remoteAppsRetry retry_;
  std::optional<remoteAppsSession> session_;
  platform::Socket socket_;
  uint32_t nextAttemptAt_ = 0;
  connectionState link_ = connectionState::notRunning;
  uint64_t publishedRevision_ = ~uint64_t{0};
  connectionState publishedLink_ = connectionState::connected;
  remoteAppsPhase loggedPhase_ = remoteAppsPhase::idle;
  bool loggedAsking_ = false;

  std::mutex mutex_;
  remoteAppsView shared_;
  remoteAppsView back_;
  uint64_t sharedSerial_ = 0;
  uint64_t takenSerial_ = 0;

  std::atomic<uint32_t> micPresses_{0};
  std::atomic<uint32_t> speakerPresses_{0};
  // Buttons found working in this run: no hint for them in later sessions.
  bool micWorks_ = false;
  bool speakerWorks_ = false;
  uint32_t micHandled_ = 0;
  uint32_t speakerHandled_ = 0;
  std::atomic<bool> answering_{false};
  std::atomic<bool> active_{true};
  std::atomic<bool> stopping_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace Murmurel
