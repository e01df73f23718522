// The mirror when the system really refuses a thread: in a child process
// whose address space is too small for another thread's stack, start
// must answer false with its sentence, not end the process in
// std::terminate.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "mirror/mirror_server.h"

namespace Murmurel::test {

namespace {

// The address space in use now, from /proc/self/statm (pages).
size_t addressSpaceBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  unsigned long pages = 0;
  int read = std::fscanf(file, "%lu", &pages);
  std::fclose(file);
  return read == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(MirrorServerStart, ARealRefusalOfTheThreadIsSurvived) {
  // The sanitizer's own stacks and shadow need address space too, so a
  // small limit refuses its allocations before the thread's, and what
  // fails is not what this test looks at.
  if (kAddressSanitizer) GTEST_SKIP() << "a small address space cannot single out the thread under AddressSanitizer";
  Murmurel::mirrorServer server(0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for a few sockets and strings, not for an 8 MiB stack.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = addressSpaceBytes() + 4 * 1024 * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    // Stacks the thread library keeps from earlier threads are taken by
    // threads that wait for ever, until the system refuses one.
    static std::mutex gate;
    gate.lock();
    try {
      for (int i = 0; i < 64; ++i) std::thread([] { std::lock_guard<std::mutex> wait(gate); }).detach();
      _exit(4);
    } catch (const std::system_error&) {
    }
    std::string error;
    const bool started = server.start(error);
    if (!started) std::fprintf(stderr, "start: %s\n", error.c_str());
    _exit(started ? 2 : error == "the system refused a thread for it" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another sentence, 2: the thread started anyway, 4: the system gave every thread";
}

}  // namespace

}  // namespace Murmurel::test
