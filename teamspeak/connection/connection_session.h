// What a network client gives the connection driver: the protocol of one
// connection at a time, without a socket or a thread. The driver calls it
// on its own thread only; bytes and the time go in, bytes to send and a
// verdict come out. The client's pure protocol session sits behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Murmurel {

// How a session that finished counts for the retry policy.
enum class sessionEnd : uint8_t {
  // It worked and its peer went away: try again after the shortest pause.
  workedAndEnded,
  // Refused, broke the protocol, or was not what we speak: a growing pause.
  failed,
  // The caller's own pause (connectionSession::fixedPauseMs).
  fixedPause,
};

class connectionSession {
 public:
  // No deadline: the session needs no time until something arrives.
  static constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;

  virtual ~connectionSession() = default;

  // A connection is made and its peer accepted: a new session begins.
  virtual void opened(uint32_t now) = 0;
  // Bytes the socket read.
  virtual void received(const char* data, std::size_t size, uint32_t now) = 0;
  // The peer closed the connection, or the socket failed.
  virtual void lost(uint32_t now) = 0;
  // After every wake (the reads done, with or without a connection): the
  // pass's presses, whatever time makes due, the model published when it
  // changed. Returns the milliseconds until the session needs the time
  // again (its keep-alive, a timeout), or kNoDeadline.
  virtual uint32_t service(uint32_t now) = 0;
  // The bytes to send; the driver erases what the socket took.
  virtual std::string& outgoing() = 0;
  // The session is over (said so itself, or after lost()): the driver
  // closes the socket and asks ended().
  virtual bool finished() const = 0;
  // How the finished session counts; forgets it (and shows that it ended:
  // a pass after this sees no session).
  virtual sessionEnd ended(uint32_t now) = 0;
  virtual uint32_t fixedPauseMs() const { return 0; }
  // A connect that nothing took.
  virtual void unreachable(uint32_t now) = 0;
  // A connect that the system refused us on the way (no socket: too many
  // open files, no memory), not a peer's doing: `why` has the system's
  // reason. Counts as a failed attempt.
  virtual void cannotConnect(uint32_t now, const std::string& why) = 0;
  // A connect that something took, but the driver's checkPeer would not
  // have it (`why`, a sentence for the log): no session began. Counts as a
  // failed attempt.
  virtual void peerRefused(uint32_t now, const std::string& why) = 0;
  // Switched off or stopping with a session under way: its last words go
  // into outgoing(), sent once before the socket closes.
  virtual void closing() = 0;
  // Nothing sent that waits for an answer and nothing due: what a lockstep
  // settle waits for.
  virtual bool idle() const = 0;
};

}  // namespace Murmurel
