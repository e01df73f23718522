// A network client meets a listener of another user (uid 65534) that took
// its port first: no key goes to it.
#include <gtest/gtest.h>

#include <string>

#include "platform/socket.h"
#include "teamspeak/connection/peer_check.h"
#include "tests/support/other_user_posix.h"

namespace Murmurel::test {

namespace {

TEST(PeerCheckOnLinux, AnotherUsersListenerGetsNoKey) {
  std::string whyNot;
  std::unique_ptr<OtherUserSocket> squatter = OtherUserSocket::listen(whyNot);
  if (!squatter) GTEST_SKIP() << whyNot;
  platform::Socket connection = platform::Socket::Connect("127.0.0.1", squatter->port(), 2000);
  ASSERT_TRUE(connection.IsValid());
  peerCheck check("ClientQuery");
  std::string why;
  EXPECT_FALSE(check.admit(connection, squatter->port(), why));
  EXPECT_EQ(why, "the listener on 127.0.0.1:" + std::to_string(squatter->port()) +
                     " is another user's (uid " + std::to_string(kOtherUid) +
                     "): no key is sent to it");
}

}  // namespace

}  // namespace Murmurel::test
