/*
 * Drives the terminal through file descriptors, with termios for its modes. The open functions
 * fill a Handles with one descriptor for both directions (a tty) or with two (a pipe), and the
 * Terminal owns them until its destructor closes them. Keys come in through poll and a one-byte
 * read, text goes out through a write loop. SetRawModes leaves the earlier modes in the Handles,
 * so it has to succeed before RestoreModes has anything to put back.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/terminal.h"

namespace Murmurel::platform {

struct Terminal::Handles {
  int in = -1;
  int out = -1;
  termios saved{};
};

std::unique_ptr<Terminal> Terminal::Open() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto handles = std::make_unique<Handles>();
  handles->in = fd;
  handles->out = fd;
  return std::unique_ptr<Terminal>(new Terminal(std::move(handles)));
}

std::unique_ptr<Terminal> Terminal::OpenPipeForTesting() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  auto handles = std::make_unique<Handles>();
  handles->in = ends[0];
  handles->out = ends[1];
  return std::unique_ptr<Terminal>(new Terminal(std::move(handles)));
}

Terminal::PseudoTerminalForTesting Terminal::OpenPseudoTerminalForTesting() {
  PseudoTerminalForTesting pair;
  int peer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (peer < 0) return pair;
  char name[128];
  int own = -1;
  // The other end opens only after grantpt and unlockpt, hence this order; if a step fails, own
  // stays -1 and peer is closed below.
  if (grantpt(peer) == 0 && unlockpt(peer) == 0 && ptsname_r(peer, name, sizeof name) == 0) {
    own = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (own < 0) {
    close(peer);
    return pair;
  }
  auto ownHandles = std::make_unique<Handles>();
  ownHandles->in = own;
  ownHandles->out = own;
  auto peerHandles = std::make_unique<Handles>();
  peerHandles->in = peer;
  peerHandles->out = peer;
  pair.terminal.reset(new Terminal(std::move(ownHandles)));
  pair.peer.reset(new Terminal(std::move(peerHandles)));
  return pair;
}

Terminal::Terminal(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Terminal::~Terminal() {
  if (rawDepth_ > 0) RestoreModes();
  close(handles_->in);
  // A tty has one descriptor in both fields, and closing it twice could hit a number reused
  // meanwhile.
  if (handles_->out != handles_->in) close(handles_->out);
}

bool Terminal::IsTerminal() const { return isatty(handles_->in) == 1; }

bool Terminal::SetRawModes() {
  if (tcgetattr(handles_->in, &handles_->saved) != 0) return false;
  termios raw = handles_->saved;
  // Only line editing and echo go: signals (Ctrl-C) and output stay as they were.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both at 0 a read returns at once even without a byte; the waiting is done by poll in
  // ReadKey.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(handles_->in, TCSANOW, &raw) == 0;
}

void Terminal::RestoreModes() { tcsetattr(handles_->in, TCSANOW, &handles_->saved); }

int Terminal::ReadKey(uint32_t timeoutMilliseconds) {
  pollfd request{handles_->in, POLLIN, 0};
  // poll takes an int and waits forever on a negative one: 3000000000 would turn into -1294967296,
  // so it is cut to INT_MAX.
  int wait = timeoutMilliseconds > INT_MAX ? INT_MAX : static_cast<int>(timeoutMilliseconds);
  // A signal cuts the wait short: the caller sees no key and asks again.
  if (poll(&request, 1, wait) <= 0) return -1;
  unsigned char key = 0;
  if (read(handles_->in, &key, 1) != 1) return -1;
  return key;
}

int Terminal::Columns() const {
  winsize size{};
  if (ioctl(handles_->out, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool Terminal::Write(const std::string& utf8) {
  size_t done = 0;
  while (done < utf8.size()) {
    // A write may take only part: if 4 of 10 bytes go out, the next round starts at byte 4 with 6
    // left.
    ssize_t put = write(handles_->out, utf8.data() + done, utf8.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace Murmurel::platform
