/*
 * Runs one end of a TCP connection under another uid, in a forked child, and brings what that
 * child receives back to the test through a pipe. The child sends a fixed sequence: one byte once
 * its user is changed, then, when it listens, its port, then any connection marks and received
 * data. start() reads the first two parts before it hands out the object, so finish() and
 * stopAndCollect() see only what follows. The object owns the child and the read end of the pipe,
 * and its destructor ends both.
 */
#include "tests/support/other_user_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Murmurel::test {

namespace {

// The child's part: system calls only (it runs after a fork of a program
// with threads), and it ends with _exit.
[[noreturn]] void runChild(bool listening, bool serving, uint16_t port, const char* request,
                           size_t requestSize, int toParent) {
  // Groups go first and the uid last: once setuid has given up root, the process may no longer
  // change its groups.
  if (setgroups(0, nullptr) != 0 || setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(2);
  // The parent waits for this byte: the user is changed.
  const char changed = 1;
  if (write(toParent, &changed, 1) != 1) _exit(2);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) _exit(3);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (listening) {
    // As servers do: a connection still closing when this process is
    // ended (the client's latest attempt) does not keep the port from the
    // test's own listener, which takes it next.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, so getsockname must read the real one back before
    // it is reported.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      _exit(4);
    }
    const uint16_t bound = ntohs(address.sin_port);
    if (write(toParent, &bound, sizeof bound) != sizeof bound) _exit(5);
    if (!serving) {
      // Takes the connection and holds it until the parent ends this process.
      [[maybe_unused]] const int taken = accept(fd, nullptr, nullptr);
      for (;;) pause();
    }
    // Every connection: a mark to the parent, the greeting, then whatever
    // comes until the other end closes, passed on to the parent.
    for (;;) {
      const int taken = accept(fd, nullptr, nullptr);
      if (taken < 0) continue;
      if (write(toParent, kConnectionMark, sizeof kConnectionMark - 1) < 0) _exit(5);
      for (size_t sent = 0; sent < requestSize;) {
        // MSG_NOSIGNAL turns a connection closed by the other end into an error return; a SIGPIPE
        // would end the child. A send may also be partial: if 4 of 10 bytes go out, the next round
        // starts at offset 4 with 6 left.
        const ssize_t put = send(taken, request + sent, requestSize - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
      }
      char buffer[4096];
      for (;;) {
        const ssize_t got = recv(taken, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        if (write(toParent, buffer, static_cast<size_t>(got)) != got) break;
      }
      close(taken);
    }
  }
  // start() does not wait for this step, so a refused connection leaves whyNot untouched and shows
  // only as an empty result from finish().
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(6);
  for (size_t sent = 0; sent < requestSize;) {
    const ssize_t put = send(fd, request + sent, requestSize - sent, MSG_NOSIGNAL);
    if (put <= 0) _exit(7);
    sent += static_cast<size_t>(put);
  }
  char buffer[4096];
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    // The 5000 ms start anew with each wait: they limit the silence between reads, not the whole
    // exchange.
    if (poll(&waiting, 1, 5000) != 1) break;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    if (write(toParent, buffer, static_cast<size_t>(got)) != got) break;
  }
  _exit(0);
}

}  // namespace

std::unique_ptr<OtherUserSocket> OtherUserSocket::start(bool listening, bool serving, uint16_t port,
                                                        const std::string& request,
                                                        std::string& whyNot) {
  if (geteuid() != 0) {
    whyNot = "the tests run as uid " + std::to_string(geteuid()) +
             ", not as root: they cannot start a process of another user";
    return nullptr;
  }
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    whyNot = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  const pid_t child = fork();
  if (child < 0) {
    whyNot = std::string("no fork: ") + std::strerror(errno);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return nullptr;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    runChild(listening, serving, port, request.data(), request.size(), pipeEnds[1]);
  }
  // The parent must drop its copy of the write end, or its reads would never see the end of the
  // pipe after the child has gone.
  close(pipeEnds[1]);
  // From here on, each early return destroys the object, which kills and reaps the child and
  // closes the pipe.
  std::unique_ptr<OtherUserSocket> peer(new OtherUserSocket);
  peer->child_ = child;
  peer->fromChild_ = pipeEnds[0];
  peer->port_ = port;
  char changed = 0;
  if (read(peer->fromChild_, &changed, 1) != 1) {
    whyNot = "the test's process cannot become uid " + std::to_string(kOtherUid) +
             " (a user namespace without it?)";
    return nullptr;
  }
  if (listening) {
    uint16_t bound = 0;
    if (read(peer->fromChild_, &bound, sizeof bound) != sizeof bound) {
      whyNot = "the other user's process could not listen";
      return nullptr;
    }
    peer->port_ = bound;
  }
  return peer;
}

std::unique_ptr<OtherUserSocket> OtherUserSocket::listen(std::string& whyNot) {
  return start(true, false, 0, std::string(), whyNot);
}

std::unique_ptr<OtherUserSocket> OtherUserSocket::serve(const std::string& greeting,
                                                        std::string& whyNot) {
  return start(true, true, 0, greeting, whyNot);
}

std::string OtherUserSocket::stopAndCollect() {
  if (child_ > 0) {
    // A serving child never ends by itself, so it is killed before finish() reads to the end;
    // bytes already in the pipe survive it.
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
    // Once reaped, the pid may be reused, so the destructor must not signal it again.
    child_ = -1;
  }
  return finish();
}

std::unique_ptr<OtherUserSocket> OtherUserSocket::connect(uint16_t port,
                                                          const std::string& request,
                                                          std::string& whyNot) {
  return start(false, false, port, request, whyNot);
}

// Blocks until the child's write end closes, which suits a connecting child, as that one exits by
// itself.
std::string OtherUserSocket::finish() {
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fromChild_, buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return received;
}

OtherUserSocket::~OtherUserSocket() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  if (fromChild_ >= 0) close(fromChild_);
}

}  // namespace Murmurel::test
