// Who a network client offers its key: owners made up for each case, and
// (Linux, as root) a real listener of another user.
#include "teamspeak/connection/peer_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/socket.h"

namespace Murmurel::test {

namespace {

using platform::PeerOwner;
using platform::PeerOwnerKind;

PeerOwner ownerOf(PeerOwnerKind kind, const char* owner, const char* listener) {
  PeerOwner made;
  made.kind = kind;
  made.owner = owner;
  made.user = owner;
  made.listener = listener;
  made.reason = kind == PeerOwnerKind::unknown ? "the table names no process" : "";
  return made;
}

TEST(PeerCheck, OnlyTheUsersOwnListenerGetsTheKeyAndUnknownGoesOnAsBefore) {
  struct peerCase {
    const char* name;
    PeerOwner owner;
    bool admitted;
    const char* why;
  };
  const peerCase cases[] = {
      {"own user", ownerOf(PeerOwnerKind::ownUser, "uid 1000", "socket inode 500"), true, ""},
      {"other user", ownerOf(PeerOwnerKind::otherUser, "uid 1001", "socket inode 501"), false,
       "the listener on 127.0.0.1:25000 is another user's (uid 1001): no key is sent to it"},
      {"cannot be told", ownerOf(PeerOwnerKind::unknown, "", ""), true, ""},
  };
  for (const peerCase& c : cases) {
    SCOPED_TRACE(c.name);
    peerCheck check("ClientQuery");
    std::string why;
    EXPECT_EQ(check.admitOwner(c.owner, 25000, why), c.admitted);
    EXPECT_EQ(why, c.why);
  }
}

TEST(PeerCheck, AKeyThatAListenerRefusedIsNotOfferedToItAgainButToANewOne) {
  peerCheck check("Remote Apps");
  const PeerOwner squatter = ownerOf(PeerOwnerKind::ownUser, "uid 1000", "socket inode 500");
  const PeerOwner realClient = ownerOf(PeerOwnerKind::ownUser, "uid 1000", "socket inode 777");
  std::string why;
  ASSERT_TRUE(check.admitOwner(squatter, 5899, why));
  EXPECT_TRUE(check.listenerKnown());
  EXPECT_FALSE(check.refusedBefore("old key"));
  check.keyRefused("old key");
  ASSERT_TRUE(check.admitOwner(squatter, 5899, why));
  EXPECT_TRUE(check.refusedBefore("old key"));
  // The user's new key is offered to the same listener.
  EXPECT_FALSE(check.refusedBefore("new key"));
  ASSERT_TRUE(check.admitOwner(realClient, 5899, why)) << why;
  EXPECT_FALSE(check.refusedBefore("old key"));
  // A refusal counts for the listener admitted last only.
  check.keyRefused("old key");
  ASSERT_TRUE(check.admitOwner(realClient, 5899, why));
  EXPECT_TRUE(check.refusedBefore("old key"));
  // Another user's listener admitted nothing: a refusal then holds no one.
  EXPECT_FALSE(check.admitOwner(ownerOf(PeerOwnerKind::otherUser, "uid 1001", "socket inode 9"),
                                5899, why));
  EXPECT_FALSE(check.listenerKnown());
  check.keyRefused("new key");
  ASSERT_TRUE(check.admitOwner(realClient, 5899, why));
  EXPECT_FALSE(check.refusedBefore("new key"));
  // Where listeners cannot be told apart, the check cannot say; the
  // client decides as it always did.
  peerCheck blind("Remote Apps");
  const PeerOwner unknown = ownerOf(PeerOwnerKind::unknown, "", "");
  ASSERT_TRUE(blind.admitOwner(unknown, 5899, why));
  EXPECT_FALSE(blind.listenerKnown());
  blind.keyRefused("old key");
  ASSERT_TRUE(blind.admitOwner(unknown, 5899, why));
  EXPECT_FALSE(blind.refusedBefore("old key"));
}

TEST(PeerCheck, OnlyTheLatestRefusalsAreRemembered) {
  peerCheck check("ClientQuery");
  std::string why;
  const size_t listeners = peerCheck::kRememberedRefusals + 1;
  auto listener = [](size_t i) {
    const std::string name = "socket inode " + std::to_string(i);
    return ownerOf(PeerOwnerKind::ownUser, "uid 1000", name.c_str());
  };
  for (size_t i = 0; i < listeners; ++i) {
    ASSERT_TRUE(check.admitOwner(listener(i), 25000, why));
    check.keyRefused("key");
  }
  ASSERT_TRUE(check.admitOwner(listener(0), 25000, why));
  EXPECT_FALSE(check.refusedBefore("key"));
  ASSERT_TRUE(check.admitOwner(listener(1), 25000, why));
  EXPECT_TRUE(check.refusedBefore("key"));
}

// The real lookup behind it: our own listener is admitted.
TEST(PeerCheck, OurOwnListenerIsAdmitted) {
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(0, error);
  ASSERT_TRUE(listener.IsValid()) << error;
  platform::Socket connection = platform::Socket::Connect("127.0.0.1", listener.LocalPort(), 2000);
  ASSERT_TRUE(connection.IsValid());
  peerCheck check("ClientQuery");
  std::string why;
  EXPECT_TRUE(check.admit(connection, listener.LocalPort(), why)) << why;
}

}  // namespace

}  // namespace Murmurel::test
