/*
 * Starts a child with posix_spawn and follows it by process id until waitpid has collected its
 * exit code. WaitForExit polls and Kill blocks, and both record the result in State. Once `ended`
 * is true the id is no longer waited on or signalled, since the system may give it to another
 * process.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure_injection.h"
#include "platform/process.h"

extern char** environ;

namespace Murmurel::platform {

struct ChildProcess::State {
  pid_t pid;
  bool ended;
  int exitCode;
};

namespace {

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 128 + 9 = 137, the way shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reaps the child if it has ended; `block` waits for it.
bool Reap(pid_t pid, bool block, int* exitCode) {
  int status = 0;
  pid_t result;
  // A signal to this process can interrupt waitpid; that says nothing about the child, so the call
  // is repeated.
  do {
    result = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != pid) return false;
  *exitCode = ExitCodeOf(status);
  return true;
}

void ShortNap() {
  timespec pause{0, 5 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  ChildProcess child;
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These point into `words`, which must stay unchanged until posix_spawn returns. For an empty
  // argument, &word[0] is its terminating zero.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (InjectedFailure(InjectedCall::Spawn, program) ||
      posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return child;
  }
  child.state_ = new State{pid, false, 0};
  return child;
}

uint32_t ChildProcess::Id() const {
  return state_ != nullptr ? static_cast<uint32_t>(state_->pid) : 0;
}

std::optional<int> ChildProcess::WaitForExit(uint32_t milliseconds) {
  if (state_ == nullptr) return std::nullopt;
  // The real clock, not the tests' seam: this waits for another process.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!state_->ended) {
    if (Reap(state_->pid, false, &state_->exitCode)) {
      state_->ended = true;
      break;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    // Checked after the look at the child, so a wait of 0 still reports one that has already
    // ended.
    if (waited >= milliseconds) return std::nullopt;
    ShortNap();
  }
  return state_->exitCode;
}

bool ChildProcess::Kill() {
  if (state_ == nullptr) return false;
  if (state_->ended) return true;
  kill(state_->pid, SIGKILL);
  state_->ended = Reap(state_->pid, true, &state_->exitCode);
  return state_->ended;
}

void ChildProcess::Release(State*& state) {
  delete state;
  state = nullptr;
}

}  // namespace Murmurel::platform
