// TeamSpeak 3 through its ClientQuery plugin: a connectionDriver thread
// connects to 127.0.0.1 (port from the settings), runs a cqSession over
// the socket, tries again with a pause growing from 1 s to 10 s, and
// publishes a view whenever the session's model changed; the pass takes
// the newest view from the mailbox and never waits on the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "settings/voice_ports.h"
#include "teamspeak/clients/ts3/cq_line_reader.h"
#include "teamspeak/clients/ts3/cq_session.h"
#include "teamspeak/clients/ts3/cq_view.h"
#include "teamspeak/connection/connection_driver.h"
#include "teamspeak/connection/connection_mailbox.h"
#include "teamspeak/connection/lockstep_settle.h"
#include "teamspeak/connection/peer_check.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

class ts3Client : public voiceClient, private connectionSession {
 public:
  struct options {
    uint16_t port = kDefaultClientQueryPort;
    // The key in UTF-8, asked at every attempt; empty for none.
    std::function<std::string()> key;
    // One line for the log per change of state (never with the key in it).
    std::function<void(const std::string&)> log;
    // Whether the thread tries from the start (see setActive).
    bool active = true;
    // The first pause between attempts; it doubles up to 10 s. Lockstep
    // tests set 0 and attempt at every settle.
    uint32_t firstPauseMs = 1000;
    // The thread's longest sleep while nothing is due (tests: long, to
    // show a press does not wait for it).
    uint32_t longestWaitMs = 60000;
  };

  explicit ts3Client(options settings);
  // Stops the thread and closes the connection.
  ~ts3Client() override;
  ts3Client(const ts3Client&) = delete;
  ts3Client& operator=(const ts3Client&) = delete;

  const char* name() const override { return "ts3"; }
  void fill(const voiceRequest& request, voiceSnapshot& snapshot) override;
  void toggleMic() override;
  void toggleSpeaker() override;

  // Something listens that speaks ClientQuery (also while it waits for a
  // key or its tab is on no server): what "auto" keeps.
  bool answers() const override { return answers_.load(); }
  // While off (the automatic choice reads another client), the thread
  // makes no new connection and drops the one it has.
  void setActive(bool active) override { driver_.setActive(active); }

  // Tests: waits, at most `milliseconds`, until the thread has read and
  // handled everything that had arrived when it looked, has written all it
  // queued and has no command outstanding. False on timeout.
  bool settleForTesting(uint32_t milliseconds) { return settle_.settle(driver_, milliseconds); }
  // Tests: the pause before the next attempt, in milliseconds.
  uint32_t backoffForTesting() const { return driver_.nextPauseMs(); }
  // Tests and benchmarks: how many rounds the thread made (see
  // connectionDriver::roundCount).
  uint64_t roundsForTesting() const { return driver_.roundCount(); }

 private:
  enum class link { idle, notRunning, inSession, keyRefused, noThread, otherUser };

  // connectionSession, on the driver's thread.
  void opened(uint32_t now) override;
  void received(const char* data, std::size_t size, uint32_t now) override;
  void lost(uint32_t now) override;
  uint32_t service(uint32_t now) override;
  std::string& outgoing() override { return out_; }
  bool finished() const override { return ended_; }
  sessionEnd ended(uint32_t now) override;
  void unreachable(uint32_t now) override;
  void cannotConnect(uint32_t now, const std::string& why) override;
  void peerRefused(uint32_t now, const std::string& why) override;
  void closing() override {}
  bool idle() const override { return !session_ || session_->idle(); }

  void note(const std::string& line);
  connectionState linkState() const;
  void publish();
  void updateAnswers();

  const options options_;
  lockstepSettle settle_;
  connectionMailbox<cqView> mailbox_;
  cqView view_;

  // The driver's thread only.
  peerCheck peer_{"ClientQuery"};
  std::unique_ptr<cqSession> session_;
  cqLineReader reader_;
  std::string out_;
  std::string key_;
  bool ended_ = false;
  bool sawReady_ = false;
  // The session ended on a fault of the peer's (a line too long).
  bool faulted_ = false;
  link state_ = link::idle;
  std::string refusedKey_;
  bool refusedKeyKnown_ = false;
  std::set<std::string> logged_;
  // How the last session ended (broken also when nothing answered).
  cqStatus lastEnded_ = cqStatus::broken;
  uint32_t micHandled_ = 0;
  uint32_t speakerHandled_ = 0;
  uint64_t shownGeneration_ = ~uint64_t{0};
  connectionState shownState_ = connectionState::connected;
  const cqSession* shownSession_ = nullptr;
  uint64_t revision_ = 0;

  std::atomic<bool> answers_{false};
  std::atomic<uint32_t> micPresses_{0};
  std::atomic<uint32_t> speakerPresses_{0};
  // Last: its thread uses everything above.
  connectionDriver driver_;
};

}  // namespace Murmurel
