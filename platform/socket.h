// TCP on the loopback interface only: a listener bound to 127.0.0.1 and the
// connections it accepts, all non-blocking, waited on together with one
// poll. The browser mirror serves through it; tests connect through it.
// Every call reports failure by its result and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel::platform {

struct PollRequest;
struct PeerOwner;
struct ConnectFailure;

// One socket handle; move-only, closed on destruction.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsValid() const { return handle_ != kInvalid; }
  void Close();

  // Listens on 127.0.0.1:port (0: a free port the system picks), never on
  // another address; on Windows with exclusive use of the port, so no other
  // program can bind it beside us. Invalid, with `error` set to a sentence
  // for the user, on failure.
  static Socket ListenLoopback(uint16_t port, std::string& error);
  // Connects to address:port (dotted IPv4), waiting at most `milliseconds`.
  // Invalid on failure or timeout, with `failure` (when given) saying
  // which: nothing listens there, or the system refused a call on the way.
  static Socket Connect(const std::string& address, uint16_t port, uint32_t milliseconds,
                        ConnectFailure* failure = nullptr);

  // The port a listener is bound to; 0 when invalid.
  uint16_t LocalPort() const;
  // One waiting connection, non-blocking; invalid when none waits.
  Socket Accept();
  // Non-blocking. Bytes read (> 0), 0 when the peer closed, -1 when nothing
  // is there yet, -2 on an error (its reason in LastErrorText).
  long Receive(void* buffer, size_t size);
  // Non-blocking. Bytes written (>= 0; 0 when the send buffer is full), or
  // -2 on an error (its reason in LastErrorText).
  long Send(const void* data, size_t size);
  // The system's reason for this thread's last failed Receive or Send.
  static std::string LastErrorText();
  // Tells the peer no more bytes come, while still reading what it sends.
  void ShutdownSend();
  // Makes the kernel's send buffer small, so a peer that never reads
  // shows as a full buffer soon instead of after megabytes.
  void SetSendBuffer(int bytes);
  // Sends every write at once instead of gathering small ones (TCP_NODELAY),
  // for a peer that must see each write by itself.
  void SetNoDelay();

 private:
  friend size_t PollSockets(PollRequest* requests, size_t count, int milliseconds,
                            std::string* failure);
  friend PeerOwner FindPeerOwner(const Socket& connection);
#if defined(_WIN32)
  using Handle = uintptr_t;
  static constexpr Handle kInvalid = ~static_cast<Handle>(0);
#else
  using Handle = int;
  static constexpr Handle kInvalid = -1;
#endif
  explicit Socket(Handle handle) : handle_(handle) {}
  Handle handle_ = kInvalid;
};

// Why a connection was not made.
struct ConnectFailure {
  // Refused, or no answer in time: no one is there (yet). False when the
  // system refused one of our own calls (no socket, no wait).
  bool nothingListens = false;
  std::string text;  // the reason, e.g. "cannot make a socket: Too many open files"
};

// What to wait for on one socket, and what came.
struct PollRequest {
  Socket* socket = nullptr;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;  // also set on hang-up and error, so a read tells
  bool writable = false;
};

// Waits at most `milliseconds` (-1: without limit) until one of the
// sockets is ready; returns how many are. 0 on timeout or error; on an
// error `failure` (when given) holds the system's reason, else it is
// emptied.
size_t PollSockets(PollRequest* requests, size_t count, int milliseconds,
                   std::string* failure = nullptr);

}  // namespace Murmurel::platform
