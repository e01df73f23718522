// The server thread's wake-up: however wakes and drains interleave, a wake
// given after the last drain must leave the receiving end readable, or the
// thread sleeps in its poll for ever (and stopping the server hangs).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "mirror/wake_channel.h"
#include "platform/socket.h"

namespace Murmurel::test {
namespace {

bool readableWithin(wakeChannel& channel, int milliseconds) {
  platform::PollRequest request;
  request.socket = &channel.receiver();
  request.wantRead = true;
  platform::PollSockets(&request, 1, milliseconds);
  return request.readable;
}

TEST(WakeChannel, AWakeAfterTheLastDrainIsNeverLost) {
  wakeChannel channel;
  std::string error;
  ASSERT_TRUE(channel.open(error)) << error;
  // Rounds in which one thread wakes while the other drains, as the passes
  // and the server thread do; after each round one more wake must be seen.
  for (int round = 0; round < 2000; ++round) {
    std::atomic<bool> go{false};
    std::thread waker([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < 20; ++i) channel.wake();
    });
    go = true;
    for (int i = 0; i < 20; ++i) {
      if (readableWithin(channel, 0)) channel.drain();
    }
    waker.join();
    // As the server: drain only what a poll shows.
    if (readableWithin(channel, 0)) channel.drain();
    channel.wake();
    ASSERT_TRUE(readableWithin(channel, 2000)) << "round " << round << ": the wake was lost";
    channel.drain();
  }
}

}  // namespace
}  // namespace Murmurel::test
