// One connection of the mirror as a state machine without a socket: the
// socket loop feeds it the bytes that came and the bytes that left, with
// the tick count, and does what it says (send, shut down, close). Its
// timeouts are decided from the ticks alone, so tests drive them with a
// clock of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mirror/http_request.h"

namespace Murmurel {

enum class connectionPhase {
  reading,    // the request is not whole yet
  answering,  // a response is going out; then the send side is shut
  streaming,  // an event stream: events go out until one side ends it
  lingering,  // answered and shut: reading what is left until the peer closes
  done,       // to be closed now
};

struct connectionTimes {
  uint32_t requestMs = 5000;    // to send a whole request
  uint32_t stalledMs = 5000;    // output that takes no bytes
  uint32_t keepAliveMs = 10000;  // a comment on a quiet stream
  uint32_t lingerMs = 1000;     // for the peer to close after the answer
};

class mirrorConnection {
 public:
  mirrorConnection(uint32_t now, const connectionTimes& times) : times_(times), start_(now), last_(now) {}

  connectionPhase phase() const { return phase_; }

  // Bytes from the peer. True when they made the request whole (or bad):
  // the caller then answers parsed() with respond().
  bool received(std::string_view bytes, uint32_t now);
  const httpParseResult& parsed() const { return parsed_; }
  // The answer's bytes are in output(); `stream` keeps it open.
  void respond(bool stream, uint32_t now);
  // A connection over the limit: the bytes in output() and then closed.
  void turnAway(uint32_t now);

  // What is still to send, and how much of it went.
  std::string& output() { return output_; }
  std::string_view unsent() const { return std::string_view(output_).substr(sent_); }
  void sentBytes(size_t count, uint32_t now);
  // A stream with nothing in flight takes new events in output().
  bool readyForEvents() const { return phase_ == connectionPhase::streaming && unsent().empty(); }
  void eventsQueued(uint32_t now);

  // The peer closed, or the socket failed.
  void ended() { phase_ = connectionPhase::done; }

  // What the clock asks of the connection now.
  enum class due { nothing, shutdownSend, close };
  due tick(uint32_t now);
  // Milliseconds until tick() may have something to do; 0 when now.
  uint32_t msUntilDue(uint32_t now) const;

  // Streams count toward waking the server on a change.
  bool streaming() const { return phase_ == connectionPhase::streaming; }
  bool turnedAway() const { return turnedAway_; }
  uint64_t sentFrame = 0;
  uint64_t sentState = 0;

 private:
  const connectionTimes times_;
  connectionPhase phase_ = connectionPhase::reading;
  uint32_t start_;  // accepted
  uint32_t last_;   // the last progress: bytes in or out, or a phase begun
  bool turnedAway_ = false;
  std::string input_;
  std::string output_;
  size_t sent_ = 0;
  httpParseResult parsed_;
};

}  // namespace Murmurel
