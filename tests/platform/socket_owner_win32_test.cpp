// Who holds the other end, from the system's real TCP table. Wine's table
// names process 0 for every row, so there the owner is unknown, with that
// reason; on Windows itself our own listener is ours.
#include "platform/socket_owner.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/failure_injection.h"
#include "platform/socket.h"

namespace Murmurel::test {

namespace {

using platform::PeerOwner;
using platform::PeerOwnerKind;
using platform::Socket;

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PeerOwnerOnWindows, OurOwnListenerIsOursOrUnknownUnderWine) {
  std::string error;
  Socket ours = Socket::ListenLoopback(0, error);
  ASSERT_TRUE(ours.IsValid()) << error;
  Socket connection = Socket::Connect("127.0.0.1", ours.LocalPort(), 2000);
  ASSERT_TRUE(connection.IsValid());
  const PeerOwner owner = platform::FindPeerOwner(connection);
  if (underWine()) {
    EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
    EXPECT_EQ(owner.reason, "the system's TCP table names no process for 127.0.0.1:" +
                                std::to_string(ours.LocalPort()));
  } else {
    EXPECT_EQ(owner.kind, PeerOwnerKind::ownUser) << owner.reason;
    EXPECT_EQ(owner.owner.rfind("user S-1-", 0), 0u) << owner.owner;
    EXPECT_EQ(owner.listener, "process " + std::to_string(GetCurrentProcessId()));
  }
}

TEST(PeerOwnerOnWindows, AnUnreadableTableIsUnknownWithTheReason) {
  std::string error;
  Socket ours = Socket::ListenLoopback(0, error);
  ASSERT_TRUE(ours.IsValid()) << error;
  Socket connection = Socket::Connect("127.0.0.1", ours.LocalPort(), 2000);
  ASSERT_TRUE(connection.IsValid());
  platform::InjectedFailureForTesting refused(platform::InjectedCall::OwnerTable);
  const PeerOwner owner = platform::FindPeerOwner(connection);
  EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
  EXPECT_EQ(owner.reason, std::string("the system's TCP table cannot be read: ") +
                              platform::kInjectedFailureText);
}

}  // namespace

}  // namespace Murmurel::test
