/*
 * Implements the TCP socket wrapper and the readiness wait on Winsock. ListenLoopback and Connect
 * start Winsock, create a handle, put it in a Socket and make it non-blocking; Accept does the
 * same for incoming connections. Receive and Send then report "would block" as a value of its own,
 * so callers wait in PollSockets and try again. Failures at set-up come back as an empty Socket
 * plus a text, while failed transfers leave their code in a per-thread variable for LastErrorText.
 * Failure injection sets a Winsock error code in place of a real call, so both run through the
 * same handling.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace Murmurel::platform {

// In socket_common.cpp.
void TellAcceptFailure(uint16_t port, const std::string& reason);

namespace {

// Winsock is started once for the process and never stopped: sockets may
// live until the process ends.
bool startWinsock() {
  static std::once_flag once;
  static bool started = false;
  // Threads arriving together wait here until the first has finished, so none reads `started` too
  // early. A failed start is remembered as well: later calls return false without trying again.
  std::call_once(once, [] {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

bool makeNonBlocking(SOCKET s) {
  if (InjectedFailure(InjectedCall::Fcntl, CurrentThreadName())) {
    WSASetLastError(WSAENOTSOCK);
    return false;
  }
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Written by Receive and Send when they fail, and not cleared by later successes. LastErrorText
// therefore has to be asked on the thread that got the -2.
thread_local int t_lastError = 0;

// Every failed Connect ends here, so the result is always an empty Socket. `failure` may be null
// when the caller does not want the reason.
Socket notConnected(ConnectFailure* failure, bool nothingListens, std::string text) {
  if (failure != nullptr) {
    failure->nothingListens = nothingListens;
    failure->text = std::move(text);
  }
  return Socket();
}

sockaddr_in addressOf(const std::string& dotted, uint16_t port, bool& ok) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ok = inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) == 1;
  return address;
}

std::string codeText(int code) { return "Winsock error " + std::to_string(code); }

std::string because(const char* what, int code) { return std::string(what) + ": " + codeText(code); }

}  // namespace

void Socket::Close() {
  if (handle_ == kInvalid) return;
  closesocket(static_cast<SOCKET>(handle_));
  // Forgetting the handle makes a second Close harmless; Winsock may already have given the same
  // number to a new socket.
  handle_ = kInvalid;
}

Socket Socket::ListenLoopback(uint16_t port, std::string& error) {
  if (!startWinsock()) {
    error = "cannot start Windows Sockets";
    return Socket();
  }
  SOCKET s = InjectedFailure(InjectedCall::Socket, CurrentThreadName())
                 ? (WSASetLastError(WSAEMFILE), INVALID_SOCKET)
                 : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = "cannot make a socket: " + codeText(WSAGetLastError());
    return Socket();
  }
  // Wrapped before the steps that can fail, so the early returns below need no closesocket of
  // their own.
  Socket listener(static_cast<Handle>(s));
  // A child process that inherited the handle would keep the port taken after this process closed
  // it.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // Without it another program could bind the same port with
  // SO_REUSEADDR and take our browsers' connections.
  BOOL exclusive = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) != 0) {
    error = "cannot reserve port " + std::to_string(port) + ": " + codeText(WSAGetLastError());
    return Socket();
  }
  bool ok = false;
  sockaddr_in address = addressOf("127.0.0.1", port, ok);
  // The `!= 0` belongs to the bind branch alone; the injected branch yields true, meaning failed,
  // directly. Port 0 lets the system choose a port, which LocalPort then reads back.
  if (InjectedFailure(InjectedCall::Bind)
          ? (WSASetLastError(WSAENOBUFS), true)
          : ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int code = WSAGetLastError();
    // Under exclusive use, a port held by another socket can show up as WSAEACCES as well as
    // WSAEADDRINUSE, so both get the same text.
    error = code == WSAEADDRINUSE || code == WSAEACCES
                ? "port " + std::to_string(port) + " on 127.0.0.1 is already in use"
                : "cannot use port " + std::to_string(port) + " on 127.0.0.1: " + codeText(code);
    return Socket();
  }
  if ((InjectedFailure(InjectedCall::Listen) ? (WSASetLastError(WSAENOBUFS), -1)
                                             : ::listen(s, 16)) != 0) {
    error = "cannot listen on 127.0.0.1: " + codeText(WSAGetLastError());
    return Socket();
  }
  if (!makeNonBlocking(s)) {
    error = "cannot make the listener non-blocking: " + codeText(WSAGetLastError());
    return Socket();
  }
  return listener;
}

Socket Socket::Connect(const std::string& dotted, uint16_t port, uint32_t milliseconds,
                       ConnectFailure* failure) {
  if (!startWinsock()) return notConnected(failure, false, "cannot start Windows Sockets");
  bool ok = false;
  sockaddr_in address = addressOf(dotted, port, ok);
  if (!ok) return notConnected(failure, false, "not an IPv4 address: " + dotted);
  if (InjectedFailure(InjectedCall::Connect, dotted + ":" + std::to_string(port))) {
    return notConnected(failure, true, because("connection refused", WSAECONNREFUSED));
  }
  const char* thread = CurrentThreadName();
  SOCKET s = InjectedFailure(InjectedCall::Socket, thread)
                 ? (WSASetLastError(WSAEMFILE), INVALID_SOCKET)
                 : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return notConnected(failure, false, because("cannot make a socket", WSAGetLastError()));
  }
  Socket connection(static_cast<Handle>(s));
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  if (!makeNonBlocking(s)) {
    return notConnected(failure, false,
                        because("cannot make the socket non-blocking", WSAGetLastError()));
  }
  // On a non-blocking socket WSAEWOULDBLOCK means the attempt is under way. The wait below is what
  // bounds it to `milliseconds`; an immediate success skips the whole block.
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int code = WSAGetLastError();
    if (code == WSAECONNREFUSED) return notConnected(failure, true, because("connection refused", code));
    if (code != WSAEWOULDBLOCK) return notConnected(failure, false, because("cannot connect", code));
    WSAPOLLFD waiting{};
    waiting.fd = s;
    waiting.events = POLLOUT;
    const int ready = InjectedFailure(InjectedCall::Poll, thread)
                          ? (WSASetLastError(WSAENOBUFS), SOCKET_ERROR)
                          : WSAPoll(&waiting, 1, static_cast<INT>(milliseconds));
    if (ready == SOCKET_ERROR) {
      return notConnected(failure, false,
                          because("cannot wait for the connection", WSAGetLastError()));
    }
    // Silence until the time limit counts as nothing listening, the same as a refusal.
    if (ready == 0) {
      return notConnected(failure, true,
                          "no answer within " + std::to_string(milliseconds) + " ms");
    }
    int result = 0;
    int length = sizeof result;
    if (InjectedFailure(InjectedCall::Getsockopt, thread)
            ? (WSASetLastError(WSAENOBUFS), true)
            : getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0) {
      return notConnected(failure, false,
                          because("cannot read how the connection went", WSAGetLastError()));
    }
    // Waking up does not mean connected: SO_ERROR holds the outcome. With result 0 but no POLLOUT
    // there is no code to report, so it is taken as WSAECONNREFUSED and nothingListens becomes
    // true; WSAEHOSTUNREACH would leave it false.
    if (result != 0 || (waiting.revents & POLLOUT) == 0) {
      const int why = result != 0 ? result : WSAECONNREFUSED;
      return notConnected(failure, why == WSAECONNREFUSED || why == WSAETIMEDOUT,
                          because("cannot connect", why));
    }
  }
  return connection;
}

uint16_t Socket::LocalPort() const {
  if (handle_ == kInvalid) return 0;
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address), &length) !=
      0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

Socket Socket::Accept() {
  if (handle_ == kInvalid) return Socket();
  SOCKET s = ::accept(static_cast<SOCKET>(handle_), nullptr, nullptr);
  if (s != INVALID_SOCKET && InjectedFailure(InjectedCall::Accept, CurrentThreadName())) {
    // As a connection the system dropped before handing it over.
    closesocket(s);
    // Set after closesocket, which could itself replace the thread's last error.
    s = INVALID_SOCKET;
    WSASetLastError(WSAENOBUFS);
  }
  if (s == INVALID_SOCKET) {
    // Nothing waiting is the normal case; anything else is told once.
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK && code != WSAEINTR) TellAcceptFailure(LocalPort(), codeText(code));
    return Socket();
  }
  Socket connection(static_cast<Handle>(s));
  if (!makeNonBlocking(s)) return Socket();
  return connection;
}

// Returns the bytes read, 0 once the peer has finished sending, -1 when nothing has arrived yet,
// and -2 on failure or without a handle. Winsock takes an int length, so a request for 3000000000
// bytes is cut to 2147483647.
long Socket::Receive(void* buffer, size_t size) {
  if (handle_ == kInvalid) return -2;
  int got = InjectedFailure(InjectedCall::Recv, CurrentThreadName())
                ? (WSASetLastError(WSAENOBUFS), SOCKET_ERROR)
                : ::recv(static_cast<SOCKET>(handle_), static_cast<char*>(buffer),
                         static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size), 0);
  if (got >= 0) return got;
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return -1;
  t_lastError = code;
  return -2;
}

// Returns how many bytes were taken, which may be fewer than `size`; the caller sends the rest
// later. Unlike Receive, a would-block is 0 here, and -2 means failure or no handle.
long Socket::Send(const void* data, size_t size) {
  if (handle_ == kInvalid) return -2;
  int sent = InjectedFailure(InjectedCall::Send, CurrentThreadName())
                 ? (WSASetLastError(WSAENOBUFS), SOCKET_ERROR)
                 : ::send(static_cast<SOCKET>(handle_), static_cast<const char*>(data),
                          static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size), 0);
  if (sent >= 0) return sent;
  const int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return 0;
  t_lastError = code;
  return -2;
}

std::string Socket::LastErrorText() { return codeText(t_lastError); }

// Ends only the sending direction; the peer sees the end of the data while Receive can still read
// its answer.
void Socket::ShutdownSend() {
  if (handle_ != kInvalid) ::shutdown(static_cast<SOCKET>(handle_), SD_SEND);
}

void Socket::SetSendBuffer(int bytes) {
  if (handle_ != kInvalid) {
    setsockopt(static_cast<SOCKET>(handle_), SOL_SOCKET, SO_SNDBUF,
               reinterpret_cast<const char*>(&bytes), sizeof bytes);
  }
}

void Socket::SetNoDelay() {
  BOOL one = TRUE;
  if (handle_ != kInvalid) {
    setsockopt(static_cast<SOCKET>(handle_), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&one), sizeof one);
  }
}

size_t PollSockets(PollRequest* requests, size_t count, int milliseconds, std::string* failure) {
  // A few sockets (a client thread waits on one, many times a second) need
  // no heap; more take a vector.
  WSAPOLLFD few[4];
  std::vector<WSAPOLLFD> many(count > 4 ? count : 0);
  WSAPOLLFD* fds = count > 4 ? many.data() : few;
  for (size_t i = 0; i < count; ++i) {
    // A request without a socket still fills its slot, so index i means the same request in both
    // arrays.
    fds[i].fd = requests[i].socket != nullptr ? static_cast<SOCKET>(requests[i].socket->handle_)
                                              : INVALID_SOCKET;
    fds[i].events = static_cast<SHORT>((requests[i].wantRead ? POLLRDNORM : 0) |
                                       (requests[i].wantWrite ? POLLWRNORM : 0));
    fds[i].revents = 0;
  }
  int ready = InjectedFailure(InjectedCall::Poll, CurrentThreadName())
                  ? (WSASetLastError(WSAENOBUFS), SOCKET_ERROR)
              : count > 0 ? WSAPoll(fds, static_cast<ULONG>(count), milliseconds)
                          : 0;
  if (failure != nullptr) {
    if (ready == SOCKET_ERROR) {
      *failure = codeText(WSAGetLastError());
    } else {
      failure->clear();
    }
  }
  // WSAPoll does not accept an empty list, so the wait is slept instead and a caller's loop keeps
  // its pace.
  if (count == 0 && milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
  for (size_t i = 0; i < count; ++i) {
    // After a timeout or an error every request is reported as neither readable nor writable.
    SHORT got = ready > 0 ? fds[i].revents : 0;
    // A hang-up or error counts as readable, so the caller goes on to Receive and learns there how
    // the connection ended.
    requests[i].readable = (got & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
    requests[i].writable = (got & POLLWRNORM) != 0;
  }
  return ready > 0 ? static_cast<size_t>(ready) : 0;
}

}  // namespace Murmurel::platform
