/*
 * Carries the socket calls over to Linux, turning errno into the small set of results callers act
 * on. ListenLoopback and Connect make descriptors that are non-blocking before they are handed
 * out, and Accept asks for the same, so waiting is left to PollSockets; Connect alone waits by
 * itself, up to its limit. Receive and Send keep the reason of a real error per thread for
 * LastErrorText. The InjectedFailure branches set errno as the system would, so a test's failure
 * takes the same path as a real one.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace Murmurel::platform {

// In socket_common.cpp.
void TellAcceptFailure(uint16_t port, const std::string& reason);

namespace {

bool makeNonBlocking(int fd) {
  if (InjectedFailure(InjectedCall::Fcntl, CurrentThreadName())) {
    errno = EBADF;
    return false;
  }
  // The flags already set are read first and kept. On failure errno is left for the caller's
  // sentence.
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// One per thread, so a failure on another thread cannot replace the reason; LastErrorText must
// therefore be called on the thread that saw the -2.
thread_local int t_lastError = 0;

// The connection's end, with why when asked.
Socket notConnected(ConnectFailure* failure, bool nothingListens, std::string text) {
  if (failure != nullptr) {
    failure->nothingListens = nothingListens;
    failure->text = std::move(text);
  }
  return Socket();
}

std::string because(const char* what, int code) { return std::string(what) + ": " + std::strerror(code); }

sockaddr_in addressOf(const std::string& dotted, uint16_t port, bool& ok) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ok = inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) == 1;
  return address;
}

}  // namespace

void Socket::Close() {
  if (handle_ == kInvalid) return;
  ::close(handle_);
  // Marking it invalid makes a second Close, or the destructor after it, do nothing. Otherwise it
  // could close a number the system has since given to another file.
  handle_ = kInvalid;
}

Socket Socket::ListenLoopback(uint16_t port, std::string& error) {
  int fd = InjectedFailure(InjectedCall::Socket, CurrentThreadName())
               ? (errno = EMFILE, -1)
               : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return Socket();
  }
  // From here the object owns the descriptor, so each early return closes it. The error sentences
  // are built before that, while errno still holds the cause.
  Socket listener(fd);
  // On Linux this only allows a restart while old connections linger in
  // TIME_WAIT; a second listener on the port is still refused.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool ok = false;
  sockaddr_in address = addressOf("127.0.0.1", port, ok);
  if (InjectedFailure(InjectedCall::Bind)
          ? (errno = EACCES, true)
          : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int code = errno;
    error = code == EADDRINUSE ? "port " + std::to_string(port) + " on 127.0.0.1 is already in use"
                               : "cannot use port " + std::to_string(port) +
                                     " on 127.0.0.1: " + std::strerror(code);
    return Socket();
  }
  if ((InjectedFailure(InjectedCall::Listen) ? (errno = EADDRINUSE, -1) : ::listen(fd, 16)) != 0) {
    error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return Socket();
  }
  // Without this, Accept would block its thread whenever no connection waits.
  if (!makeNonBlocking(fd)) {
    error = std::string("cannot make the listener non-blocking: ") + std::strerror(errno);
    return Socket();
  }
  return listener;
}

Socket Socket::Connect(const std::string& dotted, uint16_t port, uint32_t milliseconds,
                       ConnectFailure* failure) {
  bool ok = false;
  sockaddr_in address = addressOf(dotted, port, ok);
  if (!ok) return notConnected(failure, false, "not an IPv4 address: " + dotted);
  if (InjectedFailure(InjectedCall::Connect, dotted + ":" + std::to_string(port))) {
    return notConnected(failure, true, because("connection refused", ECONNREFUSED));
  }
  const char* thread = CurrentThreadName();
  int fd = InjectedFailure(InjectedCall::Socket, thread)
               ? (errno = EMFILE, -1)
               : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return notConnected(failure, false, because("cannot make a socket", errno));
  Socket connection(fd);
  if (!makeNonBlocking(fd)) {
    return notConnected(failure, false, because("cannot make the socket non-blocking", errno));
  }
  // A non-blocking connect seldom finishes at once; EINPROGRESS means it goes on in the
  // background, and only then is there something to wait for.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED) return notConnected(failure, true, because("connection refused", errno));
    if (errno != EINPROGRESS) return notConnected(failure, false, because("cannot connect", errno));
    // The socket turns writable when the attempt ends, whether it worked or not, so SO_ERROR must
    // be read afterwards to tell which.
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = InjectedFailure(InjectedCall::Poll, thread)
                          ? (errno = ENOMEM, -1)
                          : ::poll(&waiting, 1, static_cast<int>(milliseconds));
    if (ready < 0) return notConnected(failure, false, because("cannot wait for the connection", errno));
    if (ready == 0) {
      return notConnected(failure, true,
                          "no answer within " + std::to_string(milliseconds) + " ms");
    }
    int result = 0;
    socklen_t length = sizeof result;
    if (InjectedFailure(InjectedCall::Getsockopt, thread)
            ? (errno = ENOBUFS, true)
            : getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
      return notConnected(failure, false, because("cannot read how the connection went", errno));
    }
    if (result != 0) {
      // A port nobody listens on may show up only here: poll gives 1, `result` is ECONNREFUSED and
      // nothingListens becomes true. An unreachable network, by contrast, gives false.
      return notConnected(failure, result == ECONNREFUSED || result == ETIMEDOUT,
                          because("cannot connect", result));
    }
  }
  return connection;
}

uint16_t Socket::LocalPort() const {
  if (handle_ == kInvalid) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // For a listener made with port 0, this is how the port the system picked is learned.
  if (getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

Socket Socket::Accept() {
  if (handle_ == kInvalid) return Socket();
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is asked
  // for here. Setting close-on-exec in the same call leaves no moment in which a program started
  // by another thread could inherit the descriptor.
  int fd = ::accept4(handle_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0 && InjectedFailure(InjectedCall::Accept, CurrentThreadName())) {
    // As a connection the system dropped before handing it over.
    ::close(fd);
    fd = -1;
    // Set after close, which may change errno itself.
    errno = ENOBUFS;
  }
  if (fd >= 0) return Socket(fd);
  // Nothing waiting is the normal case; anything else is told once.
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
    TellAcceptFailure(LocalPort(), std::strerror(errno));
  return Socket();
}

long Socket::Receive(void* buffer, size_t size) {
  if (handle_ == kInvalid) return -2;
  ssize_t got = InjectedFailure(InjectedCall::Recv, CurrentThreadName())
                    ? (errno = ENOMEM, -1)
                    : ::recv(handle_, buffer, size, 0);
  if (got >= 0) return static_cast<long>(got);
  // An interrupted call counts as nothing there yet: the caller simply tries again, and the stored
  // reason is left alone.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
  t_lastError = errno;
  return -2;
}

long Socket::Send(const void* data, size_t size) {
  if (handle_ == kInvalid) return -2;
  // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, and so -2; without it SIGPIPE would by
  // default end the whole program.
  ssize_t sent = InjectedFailure(InjectedCall::Send, CurrentThreadName())
                     ? (errno = ENOMEM, -1)
                     : ::send(handle_, data, size, MSG_NOSIGNAL);
  // May be less than `size`: if 3000 of 8000 bytes fit, 3000 is returned and the caller must send
  // the other 5000 later.
  if (sent >= 0) return static_cast<long>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  t_lastError = errno;
  return -2;
}

std::string Socket::LastErrorText() { return std::strerror(t_lastError); }

void Socket::ShutdownSend() {
  if (handle_ != kInvalid) ::shutdown(handle_, SHUT_WR);
}

void Socket::SetSendBuffer(int bytes) {
  // A request rather than an exact size: Linux doubles the value for its own bookkeeping and
  // applies a minimum.
  if (handle_ != kInvalid) setsockopt(handle_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void Socket::SetNoDelay() {
  int one = 1;
  if (handle_ != kInvalid) setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

size_t PollSockets(PollRequest* requests, size_t count, int milliseconds, std::string* failure) {
  // A few sockets (a client thread waits on one, many times a second) need
  // no heap; more take a vector.
  pollfd few[4];
  // Up to four requests use the array and leave the vector empty; a fifth moves them all to the
  // vector.
  std::vector<pollfd> many(count > 4 ? count : 0);
  pollfd* fds = count > 4 ? many.data() : few;
  for (size_t i = 0; i < count; ++i) {
    // poll skips a negative descriptor and reports nothing for it, so a null or closed socket may
    // stay in the list and is never ready.
    fds[i].fd = requests[i].socket != nullptr ? requests[i].socket->handle_ : -1;
    fds[i].events = static_cast<short>((requests[i].wantRead ? POLLIN : 0) |
                                       (requests[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int ready = InjectedFailure(InjectedCall::Poll, CurrentThreadName())
                  ? (errno = ENOMEM, -1)
                  : ::poll(fds, static_cast<nfds_t>(count), milliseconds);
  if (failure != nullptr) {
    // A signal that cuts the wait short is treated like a timeout: 0 is returned and `failure` is
    // emptied.
    if (ready < 0 && errno != EINTR) {
      *failure = std::strerror(errno);
    } else {
      failure->clear();
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // Both answers are written on every call, even after a timeout or error, so a reused request
    // keeps nothing from the round before.
    short got = ready > 0 ? fds[i].revents : 0;
    // Hang-up and error are reported without being asked for, so `readable` can be true on a
    // request that wanted only to write.
    requests[i].readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    requests[i].writable = (got & POLLOUT) != 0;
  }
  // Counts sockets, not answers: one that is both readable and writable adds 1.
  return ready > 0 ? static_cast<size_t>(ready) : 0;
}

}  // namespace Murmurel::platform
