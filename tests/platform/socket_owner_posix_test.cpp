// Who holds the other end, from the real /proc/net/tcp: our own listener,
// another user's listener, another user's connection to us.
#include "platform/socket_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "tests/support/other_user_posix.h"

namespace Murmurel::test {

namespace {

using platform::PeerOwner;
using platform::PeerOwnerKind;
using platform::Socket;

// Port 0 lets the system pick a free port, so callers read it back with LocalPort(). The check is
// EXPECT because ASSERT cannot be used in a function that returns a value: on failure the invalid
// socket is still handed to the caller.
Socket listener() {
  std::string error;
  Socket socket = Socket::ListenLoopback(0, error);
  EXPECT_TRUE(socket.IsValid()) << error;
  return socket;
}

// The connection the listener was given, waiting for it a little.
Socket taken(Socket& from) {
  // 500 tries 10 ms apart give up after about 5 seconds. The empty Socket returned then is why
  // callers assert IsValid() on the result.
  for (int wait = 0; wait < 500; ++wait) {
    Socket accepted = from.Accept();
    if (accepted.IsValid()) return accepted;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Socket();
}

TEST(PeerOwnerOnLinux, OurOwnListenerIsOursAndNamedByItsSocket) {
  Socket first = listener();
  Socket second = listener();
  // Two connections to the first listener and one to the second, so that listener names can be
  // compared both within one socket and across two.
  Socket a = Socket::Connect("127.0.0.1", first.LocalPort(), 2000);
  Socket b = Socket::Connect("127.0.0.1", first.LocalPort(), 2000);
  Socket c = Socket::Connect("127.0.0.1", second.LocalPort(), 2000);
  ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
  // Before and after the listener takes it.
  const PeerOwner waiting = platform::FindPeerOwner(a);
  // Connections are taken in the order they were made, so this is the far end of a, while b stays
  // untaken. It has to stay open while a is looked up again.
  Socket held = taken(first);
  ASSERT_TRUE(held.IsValid());
  const PeerOwner owner = platform::FindPeerOwner(a);
  for (const PeerOwner& seen : {waiting, owner}) {
    EXPECT_EQ(seen.kind, PeerOwnerKind::ownUser) << seen.reason;
    EXPECT_EQ(seen.owner, "uid " + std::to_string(geteuid()));
  }
  // The inode number differs from run to run, so only the start of the name is fixed here.
  EXPECT_EQ(owner.listener.rfind("socket inode ", 0), 0u) << owner.listener;
  // One listening socket, one name; another socket, another name.
  EXPECT_EQ(platform::FindPeerOwner(b).listener, owner.listener);
  EXPECT_NE(platform::FindPeerOwner(c).listener, owner.listener);
  // The connection the listener took is ours too, and listens nowhere.
  const PeerOwner fromUs = platform::FindPeerOwner(held);
  EXPECT_EQ(fromUs.kind, PeerOwnerKind::ownUser);
  EXPECT_EQ(fromUs.listener, "");
}

TEST(PeerOwnerOnLinux, AnotherUsersListenerIsTheirs) {
  std::string whyNot;
  std::unique_ptr<OtherUserSocket> theirs = OtherUserSocket::listen(whyNot);
  // Where the other user's socket cannot be had, the test is skipped with the helper's reason
  // instead of failing.
  if (!theirs) GTEST_SKIP() << whyNot;
  Socket connection = Socket::Connect("127.0.0.1", theirs->port(), 2000);
  ASSERT_TRUE(connection.IsValid());
  const PeerOwner owner = platform::FindPeerOwner(connection);
  EXPECT_EQ(owner.kind, PeerOwnerKind::otherUser) << owner.reason;
  EXPECT_EQ(owner.owner, "uid " + std::to_string(kOtherUid));
  EXPECT_EQ(owner.listener.rfind("socket inode ", 0), 0u) << owner.listener;
}

// The roles are turned round here: the other user connects, so the question is put to the socket
// our listener accepted.
TEST(PeerOwnerOnLinux, AnotherUsersConnectionToUsIsTheirs) {
  Socket ours = listener();
  std::string whyNot;
  std::unique_ptr<OtherUserSocket> theirs = OtherUserSocket::connect(ours.LocalPort(), "", whyNot);
  if (!theirs) GTEST_SKIP() << whyNot;
  Socket accepted = taken(ours);
  ASSERT_TRUE(accepted.IsValid());
  const PeerOwner owner = platform::FindPeerOwner(accepted);
  EXPECT_EQ(owner.kind, PeerOwnerKind::otherUser) << owner.reason;
  EXPECT_EQ(owner.user, "uid " + std::to_string(kOtherUid));
}

TEST(PeerOwnerOnLinux, AnUnreadableTableIsUnknownWithTheReason) {
  Socket ours = listener();
  Socket connection = Socket::Connect("127.0.0.1", ours.LocalPort(), 2000);
  ASSERT_TRUE(connection.IsValid());
  // The path given is also the beginning of /proc/net/tcp6, so this one refusal covers both
  // tables.
  platform::InjectedFailureForTesting refused(platform::InjectedCall::OwnerTable, "/proc/net/tcp");
  const PeerOwner owner = platform::FindPeerOwner(connection);
  EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
  // Both files are tried even though the first fails, and the two reasons are joined in that
  // order.
  EXPECT_EQ(owner.reason,
            "cannot read /proc/net/tcp: Permission denied; cannot read /proc/net/tcp6: "
            "Permission denied");
  EXPECT_EQ(refused.Failures(), 2u);
}

}  // namespace

}  // namespace Murmurel::test
