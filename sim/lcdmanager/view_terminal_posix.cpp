#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/lcdmanager/view_terminal.h"

namespace Murmurel {

struct viewTerminal::handles {
  int fd = -1;
  bool raw = false;
  termios saved{};
};

std::unique_ptr<viewTerminal> viewTerminal::open() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto h = std::make_unique<handles>();
  h->fd = fd;
  return std::unique_ptr<viewTerminal>(new viewTerminal(std::move(h)));
}

viewTerminal::viewTerminal(std::unique_ptr<handles> h) : h_(std::move(h)) {}

viewTerminal::~viewTerminal() {
  leaveRawMode();
  ::close(h_->fd);
}

bool viewTerminal::enterRawMode() {
  if (h_->raw) return true;
  if (tcgetattr(h_->fd, &h_->saved) != 0) return false;
  termios raw = h_->saved;
  // Ctrl-C keeps working: only line editing and echo go.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(h_->fd, TCSANOW, &raw) != 0) return false;
  h_->raw = true;
  return true;
}

void viewTerminal::leaveRawMode() {
  if (!h_->raw) return;
  tcsetattr(h_->fd, TCSANOW, &h_->saved);
  h_->raw = false;
}

int viewTerminal::readKey(uint32_t timeoutMilliseconds) {
  pollfd request{h_->fd, POLLIN, 0};
  if (poll(&request, 1, static_cast<int>(timeoutMilliseconds)) <= 0) return -1;
  unsigned char key = 0;
  if (::read(h_->fd, &key, 1) != 1) return -1;
  return key;
}

void viewTerminal::write(const std::string& utf8) {
  size_t done = 0;
  while (done < utf8.size()) {
    ssize_t n = ::write(h_->fd, utf8.data() + done, utf8.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace Murmurel
