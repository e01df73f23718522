/*
 * Turns received bytes and clock readings into one session's phase, model and notices, and queues
 * what is to be sent. Bytes given to feed become connection events; message pieces go to the
 * answer reader until the auth answer approves the session, and after that into message_, which is
 * parsed and applied to the model once whole. endWith is the one way into the ended phase. The
 * times noted along the way are checked by tick and counted down by msUntilDue, so the owner can
 * sleep between them.
 */
#include "teamspeak/clients/ts5/remote_apps_session.h"

#include <algorithm>

#include "teamspeak/clients/ts5/remote_apps_messages.h"

namespace Murmurel {

const char* bindHintFor(remoteButton button) {
  return button == remoteButton::mic ? "Bind Murmurel.ToggleMic in TS"
                                     : "Bind Murmurel.ToggleSpeaker in TS";
}

namespace {

// The connection hands out every message in pieces; the session bounds them.
ws::frameLimits inPieces(ws::frameLimits limits) {
  limits.pieces = true;
  return limits;
}

// A buffer that held a large message is let go rather than kept.
constexpr size_t kKeptMessageCapacity = 64 * 1024;

}  // namespace

remoteAppsSession::remoteAppsSession(std::string apiKey, std::string version, ws::frameLimits limits)
    : apiKey_(std::move(apiKey)),
      version_(std::move(version)),
      maxMessage_(limits.maxMessage),
      connection_(inPieces(limits)) {}

bool remoteAppsSession::start(uint16_t port, uint32_t now) {
  startedAt_ = now;
  lastHeardAt_ = now;
  if (!connection_.start("127.0.0.1", port, "/")) {
    endWith(remoteAppsEnd::notRemoteApps, "no random bytes for the WebSocket key");
    return false;
  }
  phase_ = remoteAppsPhase::handshake;
  return true;
}

void remoteAppsSession::endWith(remoteAppsEnd reason, std::string problem) {
  // The first reason stands: after an oversized message the end stays a fault, though the socket
  // closing afterwards would call it lost.
  if (phase_ == remoteAppsPhase::ended) return;
  phase_ = remoteAppsPhase::ended;
  end_ = reason;
  problem_ = std::move(problem);
  ++revision_;
}

void remoteAppsSession::feed(const void* data, size_t size, uint32_t now) {
  if (phase_ == remoteAppsPhase::ended || phase_ == remoteAppsPhase::idle) return;
  lastHeardAt_ = now;
  // Whatever arrives counts as a sign of life, so data as well as a pong calls off the ping's
  // limit.
  pingOut_ = false;
  connection_.feed(data, size);
  for (;;) {
    ws::connectionEvent event = connection_.next();
    using kind = ws::connectionEvent::kind;
    if (event.what == kind::none) break;
    if (event.what == kind::opened) {
      connection_.sendText(authMessage(apiKey_, version_));
      phase_ = remoteAppsPhase::waitingApproval;
      authSentAt_ = now;
      askingUser_ = apiKey_.empty();
      ++revision_;
    } else if (event.what == kind::message) {
      handlePiece(event.text, event.last, now);
    } else if (event.what == kind::closed) {
      if (phase_ == remoteAppsPhase::approved) {
        endWith(remoteAppsEnd::lost, "closed by TeamSpeak, code " + std::to_string(event.code));
      } else {
        endWith(remoteAppsEnd::notAllowed, "closed before an answer, code " + std::to_string(event.code));
      }
    } else if (event.what == kind::failed) {
      if (phase_ == remoteAppsPhase::handshake) {
        endWith(remoteAppsEnd::notRemoteApps, event.reason);
      } else if (phase_ == remoteAppsPhase::approved || event.code == ws::kCloseTooBig) {
        // Too big is our limit, not the user's answer.
        endWith(remoteAppsEnd::fault, event.reason);
      } else {
        // Garbage in place of an answer is no approval either.
        endWith(remoteAppsEnd::notAllowed, event.reason);
      }
    }
    // The handlers above can end the session too, and events queued behind that point must not be
    // handled any more.
    if (phase_ == remoteAppsPhase::ended) break;
  }
}

void remoteAppsSession::handlePiece(std::string_view text, bool last, uint32_t now) {
  if (phase_ == remoteAppsPhase::waitingApproval) {
    // Until the answer, each message may be it, of any size: read as it
    // comes (its "type" stands last, after the lists).
    if (!answerStarted_) {
      answer_.begin();
      answerStarted_ = true;
    }
    if (!answer_.feed(text)) {
      endWith(remoteAppsEnd::fault, answer_.problem());
      connection_.close(ws::kCloseTooBig, "");
      return;
    }
    if (!last) return;
    answerStarted_ = false;
    json message = answer_.finish();
    // Only the answer counts until there is one; events before it are of
    // a session we are not part of yet.
    if (!message.is_discarded() &&
        textOf(member(message, "type"), 16) == std::optional<std::string>("auth")) {
      handleAnswer(message, now);
    } else {
      // The reader hands entries to the model while it reads, so after a message that was not the
      // answer the snapshot is begun anew.
      model_.beginSnapshot();
    }
    return;
  }
  if (phase_ != remoteAppsPhase::approved) return;
  // Written as a subtraction so that no sum can overflow; message_ never grows past maxMessage_,
  // so the difference cannot wrap. With a limit of 1000 and 900 bytes held, a piece of 100 still
  // fits and one of 101 ends the session.
  if (text.size() > maxMessage_ - message_.size()) {
    endWith(remoteAppsEnd::fault, "message too large");
    connection_.close(ws::kCloseTooBig, "");
    return;
  }
  message_.append(text);
  if (!last) return;
  handleMessage(message_, now);
  // The text given to handleMessage is a view into this buffer, so it is emptied only after that
  // call. clear() usually keeps the capacity, hence the swap with an empty temporary for a large
  // one.
  message_.clear();
  if (message_.capacity() > kKeptMessageCapacity) std::string().swap(message_);
}

void remoteAppsSession::handleMessage(std::string_view text, uint32_t now) {
  json message = parseMessage(text);
  if (message.is_discarded()) return;
  modelChange change = model_.applyEvent(message, now);
  ++revision_;
  // A change proves the button only while a press is pending; otherwise works stays as it was.
  // Once tick has cleared pending, a late effect no longer counts.
  if (change.ownInputMuted) {
    buttons_[0].works = buttons_[0].works || buttons_[0].pending;
    buttons_[0].pending = false;
  }
  if (change.ownOutputMuted) {
    buttons_[1].works = buttons_[1].works || buttons_[1].pending;
    buttons_[1].pending = false;
  }
}

void remoteAppsSession::handleAnswer(const json& message, uint32_t now) {
  const json* status = member(message, "status");
  // The conditional yields a temporary copy that member may point into, so its result is used up
  // within this statement. An answer without a code is not a refusal and goes on to approval.
  auto code = idOf(member(status != nullptr ? *status : json(), "code"));
  if (code && *code != 0) {
    endWith(remoteAppsEnd::notAllowed, "auth answered with status " + std::to_string(*code));
    connection_.close(ws::kCloseNormal, "");
    return;
  }
  phase_ = remoteAppsPhase::approved;
  askingUser_ = false;
  const json* payload = member(message, "payload");
  if (payload != nullptr) {
    auto key = textOf(member(*payload, "apiKey"), 512);
    if (key && !key->empty() && *key != apiKey_) {
      issuedKey_ = *key;
      apiKey_ = *key;
    }
    // The lists came already, entry by entry; here are the connections'
    // other fields, in the same order.
    if (const json* connections = member(*payload, "connections"); connections != nullptr && connections->is_array()) {
      // The position ties an entry to the lists already read for it, so the count goes up for each
      // entry, whether or not the model keeps it.
      size_t index = 0;
      for (const json& entry : *connections) model_.snapshotConnection(index++, entry);
    }
    model_.finishSnapshot(*payload, now);
  }
  ++revision_;
}

void remoteAppsSession::socketClosed(uint32_t now) {
  (void)now;
  switch (phase_) {
    case remoteAppsPhase::handshake:
      endWith(remoteAppsEnd::notRemoteApps, "closed during the WebSocket handshake");
      break;
    case remoteAppsPhase::waitingApproval:
      endWith(remoteAppsEnd::notAllowed, "closed before an answer");
      break;
    case remoteAppsPhase::approved:
      endWith(remoteAppsEnd::lost, "connection lost");
      break;
    default:
      break;
  }
}

// Times are compared by unsigned difference, which stays right when the 32-bit clock wraps: from
// 0xFFFFFFFB to 5 is 10 ms.
void remoteAppsSession::tick(uint32_t now) {
  if (phase_ == remoteAppsPhase::handshake && now - startedAt_ >= kHandshakeLimitMs) {
    endWith(remoteAppsEnd::notRemoteApps, "no WebSocket handshake within 5 s");
    return;
  }
  if (phase_ == remoteAppsPhase::approved) {
    // A peer last heard at 0 is pinged at 10000 and lost at 20000, unless feed clears pingOut_ in
    // between.
    if (pingOut_ && now - pingSentAt_ >= kQuietPingMs) {
      endWith(remoteAppsEnd::lost, "no answer to a ping within 10 s");
      return;
    }
    if (!pingOut_ && now - lastHeardAt_ >= kQuietPingMs) {
      connection_.sendPing("murmurel");
      pingOut_ = true;
      pingSentAt_ = now;
    }
  }
  if (phase_ == remoteAppsPhase::waitingApproval && !askingUser_ &&
      now - authSentAt_ >= kKnownKeyWaitMs) {
    askingUser_ = true;
    ++revision_;
  }
  for (remoteButton button : {remoteButton::mic, remoteButton::speaker}) {
    buttonState& state = buttons_[index(button)];
    if (!state.pending || now - state.pressedAt < kButtonHintAfterMs) continue;
    // The press is no longer watched from here on, so it gives one hint at most. noticeSerial_
    // rises even when the text is the same as before, so a repeated hint can be told apart.
    state.pending = false;
    if (state.works) continue;
    notice_ = bindHintFor(button);
    ++noticeSerial_;
    ++revision_;
  }
}

// Each limit here has its counterpart in tick under the same conditions; one added only there
// would be acted on late, as the owner sleeps for the result. For a handshake begun at 1000, a now
// of 4000 yields 2000.
uint32_t remoteAppsSession::msUntilDue(uint32_t now) const {
  uint32_t soonest = 0xFFFFFFFFu;
  auto upTo = [&](uint32_t since, uint32_t limit) {
    const uint32_t passed = now - since;
    soonest = std::min(soonest, passed >= limit ? 0u : limit - passed);
  };
  if (phase_ == remoteAppsPhase::handshake) upTo(startedAt_, kHandshakeLimitMs);
  if (phase_ == remoteAppsPhase::approved) {
    if (pingOut_) {
      upTo(pingSentAt_, kQuietPingMs);
    } else {
      upTo(lastHeardAt_, kQuietPingMs);
    }
  }
  if (phase_ == remoteAppsPhase::waitingApproval && !askingUser_) upTo(authSentAt_, kKnownKeyWaitMs);
  for (const buttonState& state : buttons_) {
    if (state.pending) upTo(state.pressedAt, kButtonHintAfterMs);
  }
  return soonest;
}

void remoteAppsSession::pressButton(remoteButton button, uint32_t now) {
  if (phase_ != remoteAppsPhase::approved) return;
  const char* name = button == remoteButton::mic ? kMicButtonName : kSpeakerButtonName;
  connection_.sendText(buttonPressMessage(name, true));
  connection_.sendText(buttonPressMessage(name, false));
  buttonState& state = buttons_[index(button)];
  // A second press before the effect restarts the wait, since each button keeps one pressedAt.
  state.pending = true;
  state.pressedAt = now;
}

void remoteAppsSession::close() { connection_.close(ws::kCloseGoingAway, ""); }

sessionEnd remoteAppsRetry::afterSession(remoteAppsEnd end, bool sentStoredKey) {
  switch (end) {
    case remoteAppsEnd::notAllowed:
      // The user said no (or revoked the stored key): ask anew, rarely.
      if (sentStoredKey) sendEmptyKey_ = true;
      return sessionEnd::fixedPause;
    case remoteAppsEnd::lost:
      return sessionEnd::workedAndEnded;
    default:
      // A fault grows the pause like any failure: a client that breaks
      // every session is not reconnected every second.
      return sessionEnd::failed;
  }
}

}  // namespace Murmurel
