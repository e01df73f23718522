#include "mirror/mirror_connection.h"

#include "mirror/response_writer.h"

namespace Murmurel {

namespace {

// Ticks wrap; an elapsed time is their unsigned difference.
uint32_t since(uint32_t then, uint32_t now) { return now - then; }

uint32_t left(uint32_t elapsed, uint32_t limit) { return elapsed >= limit ? 0 : limit - elapsed; }

}  // namespace

bool mirrorConnection::received(std::string_view bytes, uint32_t now) {
  // Bytes after the request are read and dropped: one request per
  // connection.
  if (phase_ != connectionPhase::reading) return false;
  last_ = now;
  // Never more than a whole request at its limits: the parser says too
  // large at kMaxRequestHead bytes without an end of head.
  const size_t room = kMaxRequestHead + kMaxRequestBody - input_.size();
  input_.append(bytes.substr(0, room));
  parsed_ = parseHttpRequest(input_);
  return parsed_.status != httpParseStatus::incomplete;
}

void mirrorConnection::respond(bool stream, uint32_t now) {
  phase_ = stream ? connectionPhase::streaming : connectionPhase::answering;
  input_.clear();
  input_.shrink_to_fit();
  sent_ = 0;
  last_ = now;
}

void mirrorConnection::turnAway(uint32_t now) {
  turnedAway_ = true;
  respond(false, now);
}

void mirrorConnection::sentBytes(size_t count, uint32_t now) {
  if (count == 0) return;
  sent_ += count;
  last_ = now;
  if (sent_ >= output_.size()) {
    output_.clear();
    sent_ = 0;
  }
}

void mirrorConnection::eventsQueued(uint32_t now) {
  sent_ = 0;
  // A stream that has just been given something is not quiet.
  if (!output_.empty()) last_ = now;
}

mirrorConnection::due mirrorConnection::tick(uint32_t now) {
  switch (phase_) {
    case connectionPhase::reading:
      if (since(start_, now) > times_.requestMs) phase_ = connectionPhase::done;
      break;
    case connectionPhase::answering:
      if (unsent().empty()) {
        // Closing with unread bytes would reset the connection and could
        // lose the answer; the peer closes first, or the linger runs out.
        phase_ = connectionPhase::lingering;
        last_ = now;
        return due::shutdownSend;
      }
      if (since(last_, now) > times_.stalledMs) phase_ = connectionPhase::done;
      break;
    case connectionPhase::streaming:
      if (!unsent().empty()) {
        // A browser that takes nothing loses the stream.
        if (since(last_, now) > times_.stalledMs) phase_ = connectionPhase::done;
      } else if (since(last_, now) > times_.keepAliveMs) {
        output_.clear();
        writeKeepAlive(output_);
        sent_ = 0;
        last_ = now;
      }
      break;
    case connectionPhase::lingering:
      if (since(last_, now) > times_.lingerMs) phase_ = connectionPhase::done;
      break;
    case connectionPhase::done:
      break;
  }
  return phase_ == connectionPhase::done ? due::close : due::nothing;
}

uint32_t mirrorConnection::msUntilDue(uint32_t now) const {
  switch (phase_) {
    case connectionPhase::reading:
      return left(since(start_, now), times_.requestMs + 1);
    case connectionPhase::answering:
      return unsent().empty() ? 0 : left(since(last_, now), times_.stalledMs + 1);
    case connectionPhase::streaming:
      return left(since(last_, now),
                  (unsent().empty() ? times_.keepAliveMs : times_.stalledMs) + 1);
    case connectionPhase::lingering:
      return left(since(last_, now), times_.lingerMs + 1);
    case connectionPhase::done:
      return 0;
  }
  return 0;
}

}  // namespace Murmurel
