/*
 * Shows a message box as a text prompt on the process's controlling terminal, whatever standard
 * input and output are redirected to. It wraps one descriptor in a line reader and a writer, and
 * PromptForAnswer runs the conversation through them. The mutex is held until the answer is in, so
 * a second box waits for the first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dialogs.h"

namespace Murmurel::platform {

namespace {
// One prompt at a time: two boxes must not share the terminal.
std::mutex g_terminalMutex;
constexpr size_t kMaxLineBytes = 1024;
}  // namespace

MessageAnswer SystemShowMessageBox(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> guard(g_terminalMutex);
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ClosedBoxAnswer(request.buttons);

  auto readLine = [fd]() -> std::optional<std::string> {
    std::string line;
    bool any = false;
    for (;;) {
      char c = 0;
      ssize_t got = read(fd, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      // Bytes before the end of input still count as a line; the following call reports the end.
      if (got <= 0) return any ? std::optional<std::string>(line) : std::nullopt;
      any = true;
      if (c == '\n') return line;
      // Overlong lines are cut, not stored whole.
      if (line.size() < kMaxLineBytes) line.push_back(c);
    }
  };
  auto write = [fd](const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      // A failed write drops the rest of this text only; the prompt still goes on to read an
      // answer.
      if (put <= 0) return;
      done += static_cast<size_t>(put);
    }
  };
  MessageAnswer answer = PromptForAnswer(request, readLine, write);
  close(fd);
  return answer;
}

}  // namespace Murmurel::platform
