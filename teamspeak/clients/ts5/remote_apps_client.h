// The Remote Apps connection on a connectionDriver thread: connects to
// 127.0.0.1 on the configured port, runs one session at a time, tries
// again as the driver's retry policy and remoteAppsRetry say, stores a key
// the client hands out, and publishes a view whenever what the pass shows
// changed. The pass takes the newest view and never waits on the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/voice_ports.h"
#include "teamspeak/clients/ts5/remote_apps_view.h"
#include "teamspeak/clients/ts5/remote_name_cache.h"
#include "teamspeak/connection/connection_driver.h"
#include "teamspeak/connection/connection_mailbox.h"
#include "teamspeak/connection/peer_check.h"

namespace Murmurel {

// Where the API key lives (the user's settings). Called on the connection
// thread only.
class remoteAppsKeyStore {
 public:
  virtual ~remoteAppsKeyStore() = default;
  virtual std::string load() = 0;
  // False when the key could not be stored (the store says why in the log).
  virtual bool store(const std::string& key) = 0;
};

struct remoteAppsOptions {
  uint16_t port = kDefaultRemoteAppsPort;
  std::string version;
  // Longest sleep of the thread while nothing is due: bytes, a press, the
  // switch and the end wake it at once, and the session's own deadlines
  // (its ping, a hint) come sooner. Tests whose clock jumps set it short,
  // so that the thread sees the jump.
  int waitMs = 60000;
  ws::frameLimits limits;
  // The time source for pauses and hints; null: the system's tick count.
  // Called on the connection thread.
  uint32_t (*clock)() = nullptr;
};

class remoteAppsClient : private connectionSession {
 public:
  remoteAppsClient(remoteAppsOptions options, remoteAppsKeyStore& keys);
  ~remoteAppsClient() override;
  remoteAppsClient(const remoteAppsClient&) = delete;
  remoteAppsClient& operator=(const remoteAppsClient&) = delete;

  void start();
  // Closes the connection politely and ends the thread; idempotent.
  void stop();

  // Pass side. Swaps the newest view into `view` when there is one it has
  // not had; false (and `view` untouched) otherwise.
  bool takeView(remoteAppsView& view) { return mailbox_.take(view); }
  void pressMic();
  void pressSpeaker();

  // While inactive no new connection is tried (auto mode, while another
  // client answers); a session under way goes on. Active from the start.
  void setActive(bool on) { driver_.setActive(on); }

  // Auto's "this client answers": a session waiting for the user or
  // approved, or the last one refused (until a connect finds nobody).
  bool answering() const { return answering_.load(); }

  // Tests and benchmarks: how many rounds the thread made (see
  // connectionDriver::roundCount), and the pause the next failed attempt
  // waits.
  uint64_t roundsForTesting() const { return driver_.roundCount(); }
  uint32_t nextPauseForTesting() const { return driver_.nextPauseMs(); }

 private:
  // connectionSession, on the driver's thread.
  void opened(uint32_t now) override;
  void received(const char* data, std::size_t size, uint32_t now) override;
  void lost(uint32_t now) override;
  uint32_t service(uint32_t now) override;
  std::string& outgoing() override;
  bool finished() const override;
  sessionEnd ended(uint32_t now) override;
  uint32_t fixedPauseMs() const override { return remoteAppsRetry::kNotAllowedPauseMs; }
  void unreachable(uint32_t now) override;
  void cannotConnect(uint32_t now, const std::string& why) override;
  void peerRefused(uint32_t now, const std::string& why) override;
  void closing() override;
  bool idle() const override;

  void publish();
  void logPhase();
  void keepKey(remoteAppsSession& session);

  const remoteAppsOptions options_;
  remoteAppsKeyStore& keys_;
  connectionMailbox<remoteAppsView> mailbox_;

  // The driver's thread only.
  peerCheck peer_{"Remote Apps"};
  // The stored key this session sent (empty: a new request), for a
  // refusal to be remembered against its listener.
  std::string sentKey_;
  // A key handed out that could not be stored: sent from memory for the
  // rest of the run, and stored again at each approval until it is.
  std::string unstoredKey_;
  // What became of this session's key, for the approval's log line.
  enum class keyFate : uint8_t { none, stored, notStored, storedLate };
  keyFate keyFate_ = keyFate::none;
  bool approvalSeen_ = false;
  remoteAppsRetry retry_;
  std::optional<remoteAppsSession> session_;
  std::string noBytes_;
  remoteNameCache names_;
  connectionState link_ = connectionState::notRunning;
  uint64_t revision_ = 0;
  uint64_t shownRevision_ = ~uint64_t{0};
  connectionState shownLink_ = connectionState::connected;
  remoteAppsPhase loggedPhase_ = remoteAppsPhase::idle;
  bool loggedAsking_ = false;
  // Buttons found working in this run: no hint for them in later sessions.
  bool micWorks_ = false;
  bool speakerWorks_ = false;
  uint32_t micHandled_ = 0;
  uint32_t speakerHandled_ = 0;

  std::atomic<uint32_t> micPresses_{0};
  std::atomic<uint32_t> speakerPresses_{0};
  std::atomic<bool> answering_{false};
  // Last: its thread uses everything above.
  connectionDriver driver_;
};

}  // namespace Murmurel
