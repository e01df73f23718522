// TeamSpeak 3 through its ClientQuery plugin: a thread of its own connects
// to 127.0.0.1 (port from the settings), runs a cqSession over the socket,
// reconnects with a pause growing from 1 s to 10 s, and keeps the model;
// the pass only takes the latest state under a short lock and never waits
// on the network.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "teamspeak/clients/ts3/cq_line_reader.h"
#include "teamspeak/clients/ts3/cq_session.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

// The snapshot of a session whose tab is read (status ready): the user
// known by client id, ClientQuery's names without a permission suffix (it
// has no privilege bits).
void fillFromSession(const cqSession& session, const voiceRequest& request,
                     voiceSnapshot& snapshot);

class ts3Client : public voiceClient {
 public:
  struct options {
    uint16_t port = 25639;
    // The key in UTF-8, asked at every attempt; empty for none.
    std::function<std::string()> key;
    // One line for the log per change of state (never with the key in it).
    std::function<void(const std::string&)> log;
    // Whether the thread tries from the start (see setActive).
    bool active = true;
    // The first pause between attempts; it doubles up to 10 s. Lockstep
    // tests set 0 and attempt at every settle.
    uint32_t firstPauseMs = 1000;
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
  bool answers() const override;
  // While off (the automatic choice reads another client), the thread
  // makes no new connection and drops the one it has.
  void setActive(bool active) override;

  // Tests: waits, at most `milliseconds`, until the thread has read and
  // handled everything that had arrived when it looked, has written all it
  // queued and has no command outstanding. False on timeout.
  bool settleForTesting(uint32_t milliseconds);
  // Tests: the pause before the next attempt, in milliseconds.
  uint32_t backoffForTesting() const { return backoffMs_.load(); }

 private:
  enum class linkState { idle, notRunning, inSession, keyRefused, noThread };

  void run();
  void runSession(platform::Socket& socket);
  void noteLocked(const std::string& line);
  void nextPause();
  void wake();

  const options options_;
  mutable std::mutex mutex_;
  std::condition_variable settled_;
  // Under mutex_:
  std::unique_ptr<cqSession> session_;
  linkState state_ = linkState::idle;
  std::string refusedKey_;
  bool refusedKeyKnown_ = false;
  uint64_t settleAsked_ = 0;
  uint64_t settleDone_ = 0;
  std::set<std::string> logged_;
  // How the last session ended (broken also when nothing answered).
  cqStatus lastEnded_ = cqStatus::broken;
  uint32_t pause_ = 1000;

  std::atomic<bool> running_{true};
  std::atomic<bool> active_{true};
  std::atomic<uint32_t> backoffMs_{1000};
  platform::Socket wakeSend_;
  platform::Socket wakeReceive_;
  std::thread thread_;
};

}  // namespace Murmurel
