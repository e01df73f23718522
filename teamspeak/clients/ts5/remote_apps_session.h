// One Remote Apps connection without a socket: the WebSocket handshake, the
// auth request and its answer, the events into the model, the virtual
// mute buttons and the hint when a button is not bound. The owner moves
// bytes and time in; what to show and what to store come out.
//
// The API key is a secret: it leaves this object only as the auth message
// and through issuedKey(), never in a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "teamspeak/clients/ts5/remote_apps_answer_reader.h"
#include "teamspeak/clients/ts5/remote_apps_model.h"
#include "teamspeak/connection/connection_session.h"
#include "teamspeak/connection/retry_policy.h"
#include "websocket/client_connection.h"

namespace Murmurel {

enum class remoteAppsPhase {
  idle,             // not started
  handshake,        // socket open, WebSocket handshake under way
  waitingApproval,  // auth sent, no answer yet
  approved,         // answered: the model is live
  ended             // see endReason()
};

enum class remoteAppsEnd {
  none,
  notRemoteApps,  // the listener did not speak WebSocket as expected
  notAllowed,     // closed before any answer, or the answer refused
  lost,           // closed after an approval
  fault           // the peer broke the protocol after an approval
};

enum class remoteButton { mic, speaker };

// The line-4 hint for a button that shows no effect: the virtual button's
// name to bind, short enough for line 4's 160 pixels (README.txt says
// where: TeamSpeak's Settings, Key Bindings).
const char* bindHintFor(remoteButton button);

// How long a button may take to show its effect before the hint appears.
inline constexpr uint32_t kButtonHintAfterMs = 2000;
// A stored key the client has not answered within this long: the client
// is asking the user again.
inline constexpr uint32_t kKnownKeyWaitMs = 2000;
// A listener that has not finished the WebSocket handshake by then is not
// Remote Apps.
inline constexpr uint32_t kHandshakeLimitMs = 5000;
// An approved connection quiet this long gets a ping; one that answers
// nothing for as long again counts as lost (a client that hangs).
inline constexpr uint32_t kQuietPingMs = 10000;

class remoteAppsSession {
 public:
  // `limits.maxMessage` bounds each message after the answer; the answer
  // itself is read as it streams in, whatever its size
  // (remoteAppsAnswerReader).
  remoteAppsSession(std::string apiKey, std::string version, ws::frameLimits limits = {});

  // Queues the opening handshake for ws://127.0.0.1:port/.
  bool start(uint16_t port, uint32_t now);
  // Bytes the socket read; every whole message is handled at once.
  void feed(const void* data, size_t size, uint32_t now);
  // The socket ended (the peer closed it, or an error).
  void socketClosed(uint32_t now);
  // Time passes: the button hints.
  void tick(uint32_t now);
  // How long tick(now + result) has nothing to do: until the handshake's
  // limit, the key's wait, a ping or its answer's limit, or a button's
  // hint is due (0xFFFFFFFF: never). The owner sleeps as long.
  uint32_t msUntilDue(uint32_t now) const;
  // Sends the button's press and release; nothing unless approved.
  void pressButton(remoteButton button, uint32_t now);
  // Closes politely (the applet ends).
  void close();

  std::string& outgoing() { return connection_.outgoing(); }
  remoteAppsPhase phase() const { return phase_; }
  remoteAppsEnd endReason() const { return end_; }
  bool sentStoredKey() const { return !apiKey_.empty(); }
  // After an approval: the key the client handed back when it differs from
  // the one sent (empty otherwise). Cleared by takeIssuedKey.
  bool hasIssuedKey() const { return !issuedKey_.empty(); }
  std::string takeIssuedKey() { return std::move(issuedKey_); }
  // True once the client has been waiting for the user with our request
  // (an empty key, or a stored key left unanswered for kKnownKeyWaitMs).
  bool askingUser() const { return askingUser_; }
  // Why the session ended or failed, for the log (never holds the key).
  const std::string& problem() const { return problem_; }

  const remoteAppsModel& model() const { return model_; }
  // Rises with every change of what the model or the notice show.
  uint64_t revision() const { return revision_; }
  // The line-4 hint of the last unbound button, and how many were given.
  const std::string& notice() const { return notice_; }
  uint32_t noticeSerial() const { return noticeSerial_; }
  // True once a press of that button was followed by the change it makes.
  bool buttonWorks(remoteButton button) const { return buttons_[index(button)].works; }
  // A button found working in an earlier session of this run gets no hint.
  void markWorking(remoteButton button) { buttons_[index(button)].works = true; }

 private:
  struct buttonState {
    bool pending = false;
    bool works = false;
    uint32_t pressedAt = 0;
  };
  static size_t index(remoteButton button) { return button == remoteButton::mic ? 0 : 1; }
  void handlePiece(std::string_view text, bool last, uint32_t now);
  void handleMessage(std::string_view text, uint32_t now);
  void handleAnswer(const json& message, uint32_t now);
  void endWith(remoteAppsEnd reason, std::string problem);

  std::string apiKey_;
  const std::string version_;
  const size_t maxMessage_;
  ws::clientConnection connection_;
  // The message under way after the answer, and the answer's reader.
  std::string message_;
  bool answerStarted_ = false;
  remoteAppsPhase phase_ = remoteAppsPhase::idle;
  remoteAppsEnd end_ = remoteAppsEnd::none;
  std::string problem_;
  std::string issuedKey_;
  bool askingUser_ = false;
  uint32_t authSentAt_ = 0;
  uint32_t startedAt_ = 0;
  uint32_t lastHeardAt_ = 0;
  bool pingOut_ = false;
  uint32_t pingSentAt_ = 0;
  remoteAppsModel model_;
  remoteAppsAnswerReader answer_{model_};
  uint64_t revision_ = 0;
  buttonState buttons_[2];
  std::string notice_;
  uint32_t noticeSerial_ = 0;
};

// How a Remote Apps session counts for the connection driver's retry
// policy, and with which key the next attempt goes: the growing pause (1 s
// doubling up to 30 s) while nothing answers, a session breaks the
// protocol or is not Remote Apps; the shortest again after an approved
// session the client closed; 30 s after "not allowed"; and after a stored
// key was not allowed the next request goes with an empty key (a new
// request to the user; the stored key stays until a new one replaces it).
class remoteAppsRetry {
 public:
  static constexpr uint32_t kFirstPauseMs = 1000;
  static constexpr uint32_t kLongestPauseMs = 30000;
  static constexpr uint32_t kNotAllowedPauseMs = 30000;
  static constexpr retryPauses kPauses{kFirstPauseMs, kLongestPauseMs};

  sessionEnd afterSession(remoteAppsEnd end, bool sentStoredKey);
  void approved() { sendEmptyKey_ = false; }
  bool sendEmptyKey() const { return sendEmptyKey_; }

 private:
  bool sendEmptyKey_ = false;
};

}  // namespace Murmurel
