// The browser mirror: a small HTTP server on 127.0.0.1 that shows the LCD
// page in a browser. It is an output of the LCD kit like the keyboard: the
// drawing thread leaves every frame in the mailbox (latest wins) and reads
// the soft buttons pressed on the page there. The socket loop runs on a
// thread of its own, so the applet's pass never waits on a browser; it
// sleeps until a connection, a request or a change it has to send comes.
//
// Served: "/" (the page, which carries the run's token), "/mirror.js",
// "/mirror.css", "/favicon.ico", "/stream" (server-sent events: the state
// and each changed frame, 1 bit per pixel, with its priority),
// "/state.json", and POST "/press/1" to "/press/4" with the token in
// X-Murmurel-Token. What each request gets is decided in mirror_answer.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lcdui/frame_output.h"
#include "mirror/mirror_answer.h"
#include "mirror/mirror_connection.h"
#include "mirror/mirror_mailbox.h"
#include "mirror/mirror_state.h"
#include "mirror/page_assets.h"
#include "mirror/page_facts.h"
#include "mirror/wake_channel.h"
#include "platform/socket.h"

namespace Murmurel {

struct mirrorLimits {
  size_t maxConnections = 16;       // at once; more are answered 503 and closed
  connectionTimes times;            // request, stall, keep-alive and linger
  int sendBufferBytes = 16 * 1024;  // per connection, so a stuck reader shows soon
  uint32_t maxPendingPresses = 8;   // per button, beyond which presses are dropped
};

class mirrorServer final : public LcdFrameOutput {
 public:
  // Port 0 takes a free port (tests); port() tells which.
  explicit mirrorServer(uint16_t port, mirrorLimits limits = {});
  ~mirrorServer() override;
  mirrorServer(const mirrorServer&) = delete;
  mirrorServer& operator=(const mirrorServer&) = delete;

  // Makes the token, binds 127.0.0.1 and starts the thread; may be called
  // at any time, also after the applet's loop began. False, with a
  // sentence for the user in `error`, when the port is taken or the system
  // refuses a socket, random numbers or the thread; nothing runs then and
  // nothing is left open. Never throws.
  bool start(std::string& error);
  // Ends the thread and closes every connection; idempotent.
  void stop();
  // The origins besides the mirror's own that may read /state.json and
  // /stream (parseMirrorOrigins' allowed list). Before start only: the
  // thread reads them without a lock.
  void allowOrigins(std::vector<std::string> origins) {
    identity_.allowedOrigins = std::move(origins);
  }

  uint16_t port() const { return port_; }
  const std::string& token() const { return identity_.token; }

  bool IsOpen() const override { return running_.load(); }
  void OnFrame(const LcdScreenBitmap& frame, uint32_t priorityWord) override;
  // A press on the page reads as down for one read and up for the next,
  // so the applet sees one press and one release, as from the keyboard.
  uint32_t ReadSoftButtons() override;
  // The state of the pass now running; it goes out with the frame the
  // pass draws next, under one pass number.
  void publishState(const mirrorState& state);
  // A page or a feed reader is connected, or was within the last 10 s.
  bool readRecently(uint32_t now) const { return mailbox_.readRecently(now); }

  // The thread looks at its clock and mailbox again (tests that move the
  // clock by hand).
  void wake() { wake_.wake(); }
  // How often the thread has come out of its wait since the start.
  uint64_t wakeUps() const { return wakeUps_.load(); }
  // How often a pass woke the thread to send a change.
  uint64_t wakesByPasses() const { return mailbox_.wakes(); }

  // For tests that make the system refuse the thread, in this process:
  // the function that starts it (null: std::thread itself).
  using threadStarter = std::thread (*)(mirrorServer* server);
  static void setThreadStarterForTesting(threadStarter starter);

 private:
  struct client {
    client(platform::Socket s, uint32_t now, const connectionTimes& times)
        : socket(std::move(s)), connection(now, times) {}
    platform::Socket socket;
    mirrorConnection connection;
  };

  void run();
  void acceptAll(uint32_t now);
  // True when another local user holds the other end: it is told 403 and
  // gets no page, token or state.
  bool fromOtherUser(const platform::Socket& accepted);
  // After a wait the system refused (`failure` not empty): says so once
  // and sleeps a pause that grows while it lasts. Empty: the pause is over.
  void pauseAfterFailedWait(const std::string& failure);
  void serve(client& peer, bool readable, uint32_t now);
  int pollTimeout(uint32_t now) const;

  uint16_t port_;
  const mirrorLimits limits_;
  mirrorIdentity identity_;
  mirrorPage page_;
  platform::Socket listener_;
  wakeChannel wake_;
  mirrorMailbox mailbox_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> wakeUps_{0};

  // The server thread's own.
  std::vector<std::unique_ptr<client>> clients_;
  std::vector<platform::PollRequest> requests_;
  mirrorSnapshot snapshot_;
  bool watching_ = false;
  bool lookAgain_ = false;
  static constexpr size_t kUsersNamed = 64;
  std::set<std::string> usersRefused_;
  bool ownerUnknownSaid_ = false;
  static constexpr uint32_t kFirstWaitPauseMs = 10;
  static constexpr uint32_t kLastWaitPauseMs = 1000;
  static constexpr uint32_t kWaitPauseSliceMs = 10;
  uint32_t waitPauseMs_ = 0;
};

}  // namespace Murmurel
