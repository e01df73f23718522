/*
 * Implements the loopback sockets on Linux system calls. Listening and connecting put each new
 * descriptor into a Socket as soon as it exists, so every later early return closes it. Receive
 * and Send fold errno into the small result codes, and PollSockets translates requests to pollfd
 * entries and back. The injected failures set errno themselves, so they run through the same error
 * paths as real ones.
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

namespace Murmurel::platform {

// In socket_common.cpp.
void TellAcceptFailure(uint16_t port, const std::string& reason);

namespace {

// Reads the flags first, so that O_NONBLOCK is added to those already set instead of replacing
// them.
bool makeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The address may be used only when `ok` comes back true. Port and address are stored in network
// byte order: port 8080 (0x1F90) lies in memory as 1F 90.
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
  handle_ = kInvalid;
}

Socket Socket::ListenLoopback(uint16_t port, std::string& error) {
  // The comma expression sets errno and yields -1, just as a failing socket() would, so the check
  // below needs no special case.
  int fd = InjectedFailure(InjectedCall::Socket) ? (errno = EMFILE, -1)
                                                 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return Socket();
  }
  // From here the Socket owns fd; the returns below must not close it as well.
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
    // Saved at once, because building the message may allocate and change errno.
    int code = errno;
    error = code == EADDRINUSE ? "port " + std::to_string(port) + " on 127.0.0.1 is already in use"
                               : "cannot use port " + std::to_string(port) +
                                     " on 127.0.0.1: " + std::strerror(code);
    return Socket();
  }
  // A failure of makeNonBlocking shares this message, its errno coming from fcntl. Up to 16
  // connections may queue before Accept takes them.
  if ((InjectedFailure(InjectedCall::Listen) ? (errno = EADDRINUSE, -1) : ::listen(fd, 16)) != 0 ||
      !makeNonBlocking(fd)) {
    error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return Socket();
  }
  return listener;
}

Socket Socket::Connect(const std::string& dotted, uint16_t port, uint32_t milliseconds) {
  bool ok = false;
  sockaddr_in address = addressOf(dotted, port, ok);
  if (!ok) return Socket();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Socket();
  Socket connection(fd);
  if (!makeNonBlocking(fd)) return Socket();
  // On a non-blocking socket connect normally returns at once with EINPROGRESS, and the handshake
  // goes on in the background; 0 means it is already done and no wait is needed.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return Socket();
    pollfd waiting{fd, POLLOUT, 0};
    // Anything but 1 is a timeout (0) or a failed poll (-1); both give an invalid Socket, and
    // `connection` closes fd.
    if (::poll(&waiting, 1, static_cast<int>(milliseconds)) != 1) return Socket();
    int failure = 0;
    socklen_t length = sizeof failure;
    // A refused connection also makes the socket ready, so readiness alone proves nothing;
    // SO_ERROR holds the outcome, 0 for connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
      return Socket();
    }
  }
  return connection;
}

uint16_t Socket::LocalPort() const {
  if (handle_ == kInvalid) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Asks the system instead of remembering the requested port, so a listener made with port 0
  // reports the one it was really given.
  if (getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

Socket Socket::Accept() {
  if (handle_ == kInvalid) return Socket();
  // Linux does not pass the listener's O_NONBLOCK on to accepted sockets, so it is requested here,
  // together with close-on-exec.
  int fd = ::accept4(handle_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0 && InjectedFailure(InjectedCall::Accept)) {
    // As a connection the system dropped before handing it over.
    ::close(fd);
    fd = -1;
    // Set after close, which could itself change errno.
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
  // `size` must be above 0: a read of zero bytes also returns 0, which callers take as the peer
  // having closed.
  ssize_t got = ::recv(handle_, buffer, size, 0);
  if (got >= 0) return static_cast<long>(got);
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

long Socket::Send(const void* data, size_t size) {
  if (handle_ == kInvalid) return -2;
  // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, hence -2, where the
  // default SIGPIPE would end the process. Fewer bytes than asked may be taken, and the caller has
  // to send the rest.
  ssize_t sent = ::send(handle_, data, size, MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<long>(sent);
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -2;
}

void Socket::ShutdownSend() {
  if (handle_ != kInvalid) ::shutdown(handle_, SHUT_WR);
}

void Socket::SetSendBuffer(int bytes) {
  if (handle_ != kInvalid) setsockopt(handle_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void Socket::SetNoDelay() {
  int one = 1;
  if (handle_ != kInvalid) setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

size_t PollSockets(PollRequest* requests, size_t count, int milliseconds) {
  // A few sockets (a client thread waits on one, many times a second) need
  // no heap; more take a vector.
  pollfd few[4];
  std::vector<pollfd> many(count > 4 ? count : 0);
  pollfd* fds = count > 4 ? many.data() : few;
  for (size_t i = 0; i < count; ++i) {
    // poll skips negative descriptors, so a request with no socket, or with an invalid one, comes
    // back with both flags false.
    fds[i].fd = requests[i].socket != nullptr ? requests[i].socket->handle_ : -1;
    fds[i].events = static_cast<short>((requests[i].wantRead ? POLLIN : 0) |
                                       (requests[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int ready = ::poll(fds, static_cast<nfds_t>(count), milliseconds);
  for (size_t i = 0; i < count; ++i) {
    // After a timeout or an error every flag is cleared, so no result of an earlier call survives
    // in a reused request.
    short got = ready > 0 ? fds[i].revents : 0;
    requests[i].readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    requests[i].writable = (got & POLLOUT) != 0;
  }
  return ready > 0 ? static_cast<size_t>(ready) : 0;
}

}  // namespace Murmurel::platform
