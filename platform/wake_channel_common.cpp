#include "platform/wake_channel.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/random.h"

namespace Murmurel::platform {

namespace {

constexpr auto kPairing = std::chrono::milliseconds(2000);
constexpr auto kProofWait = std::chrono::milliseconds(200);
constexpr size_t kProofBytes = 16;

// Real time, not the test clock: these waits are on the system.
using systemClock = std::chrono::steady_clock;

}  // namespace

bool WakeChannel::Open(std::string& error) {
  Close();
  Socket listener = Socket::ListenLoopback(0, error);
  if (!listener.IsValid()) return false;
  // Another program may connect to the short-lived listener too: the end
  // that counts is the one that sends the random proof.
  uint8_t proof[kProofBytes];
  if (!SecureRandomBytes(proof, sizeof proof)) {
    error = "the system gave no random numbers for a wake channel";
    return false;
  }
  ConnectFailure refused;
  Socket sender = Socket::Connect("127.0.0.1", listener.LocalPort(),
                                  static_cast<uint32_t>(kPairing.count()), &refused);
  if (!sender.IsValid()) {
    error = "the system refused a loopback connection for a wake channel: " + refused.text;
    return false;
  }
  if (sender.Send(proof, sizeof proof) != static_cast<long>(sizeof proof)) {
    error = "the system refused a loopback connection for a wake channel: cannot send on it: " +
            Socket::LastErrorText();
    return false;
  }
  const auto start = systemClock::now();
  while (systemClock::now() - start < kPairing) {
    PollRequest request;
    request.socket = &listener;
    request.wantRead = true;
    PollSockets(&request, 1, 50);
    Socket candidate = listener.Accept();
    if (!candidate.IsValid()) continue;
    uint8_t got[kProofBytes];
    size_t have = 0;
    const auto asked = systemClock::now();
    while (have < sizeof got && systemClock::now() - asked < kProofWait) {
      PollRequest read;
      read.socket = &candidate;
      read.wantRead = true;
      PollSockets(&read, 1, 20);
      long n = candidate.Receive(got + have, sizeof got - have);
      if (n == 0 || n == -2) break;
      if (n > 0) have += static_cast<size_t>(n);
    }
    if (have == sizeof got && std::memcmp(got, proof, sizeof proof) == 0) {
      sender_ = std::move(sender);
      receiver_ = std::move(candidate);
      return true;
    }
  }
  error = "the system refused a loopback connection for a wake channel";
  return false;
}

void WakeChannel::Close() {
  sender_.Close();
  receiver_.Close();
  pending_ = false;
}

void WakeChannel::Wake() {
  if (pending_.exchange(true)) return;
  const char byte = 1;
  sender_.Send(&byte, 1);
}

void WakeChannel::Drain() {
  // Read first, then clear: a wake in between sends nothing, but its change
  // is in the mailbox before it wakes, and the server copies after this.
  // The other order could read a wake's byte while its flag stays set, and
  // every later wake would then send nothing.
  char bytes[64];
  while (receiver_.Receive(bytes, sizeof bytes) > 0) {
  }
  pending_ = false;
}

}  // namespace Murmurel::platform
