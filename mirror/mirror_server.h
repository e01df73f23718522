// The browser mirror: a small HTTP server on 127.0.0.1 that shows the LCD
// page in a browser. It is an output of the LCD kit like the keyboard:
// the drawing thread hands it every frame (latest wins; the server thread
// sends the newest it has when a browser can take it) and reads the soft
// buttons pressed on the page. It runs on a thread of its own, so the
// applet's pass never waits on a browser.
//
// Served: "/" (the page, which carries the run's token), "/mirror.js",
// "/mirror.css", "/stream" (server-sent events: each changed frame, 1 bit
// per pixel, with its priority), "/state.json", and POST "/press/1" to
// "/press/4" with the token in X-Murmurel-Token. A Host that is not
// 127.0.0.1:PORT or localhost:PORT gets 421, a foreign Origin 403, and no
// answer ever carries a CORS permission.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "lcdui/frame_output.h"
#include "mirror/frame_packing.h"
#include "mirror/mirror_state.h"
#include "platform/socket.h"

namespace Murmurel {

// The port of a bare /Mirror switch.
inline constexpr uint16_t kDefaultMirrorPort = 43160;

struct mirrorLimits {
  size_t maxConnections = 16;       // at once; more are answered 503 and closed
  uint32_t requestMs = 5000;        // to send a whole request
  uint32_t stalledMs = 5000;        // a response or stream that takes no bytes
  uint32_t keepAliveMs = 10000;     // a comment line on a quiet stream
  uint32_t pollMs = 20;             // longest wait before a new frame goes out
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

  // Makes the token, binds 127.0.0.1 and starts the thread. False, with a
  // sentence for the user in `error`, when the port is taken or the
  // system refuses; nothing runs then.
  bool start(std::string& error);
  // Ends the thread and closes every connection; idempotent.
  void stop();

  uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

  bool IsOpen() const override { return running_.load(); }
  void OnFrame(const LcdScreenBitmap& frame, uint32_t priorityWord) override;
  // A press on the page reads as down for one read and up for the next,
  // so the applet sees one press and one release, as from the keyboard.
  uint32_t ReadSoftButtons() override;
  // The text of the last pass, for /state.json.
  void publishState(const mirrorState& state);

  // Defined with the server's loop; public only so helpers there can name it.
  struct connection;

 private:
  void run();
  void serve(connection& client);
  void queueFrameIfNew(connection& client);
  std::string answer(int status, const char* type, const std::string& body) const;
  void press(int button);

  uint16_t port_;
  const mirrorLimits limits_;
  std::string token_;
  std::string runId_;
  platform::Socket listener_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};

  // Shared with the drawing thread; held only to copy.
  mutable std::mutex mutex_;
  uint64_t frameSequence_ = 0;
  uint32_t framePriority_ = 0;
  packedFrame frame_{};
  mirrorState state_;
  std::array<uint32_t, 4> pendingPresses_{};
  std::array<bool, 4> held_{};
};

}  // namespace Murmurel
