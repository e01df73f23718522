// Who holds the other end, from the system's real TCP table. Wine's table
// names process 0 for every row, so under Wine the owner is unknown and the
// table is not read for it; the table itself is read here to show that
// this still holds. On Windows itself our own listener is ours.
#include "platform/socket_owner.h"

#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"

namespace Murmurel::test {

namespace {

using platform::PeerOwner;
using platform::PeerOwnerKind;
using platform::Socket;
using platform::TcpEndpoint;
using platform::TcpTableRow;

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class PeerOwnerOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ours = Socket::ListenLoopback(0, error);
    ASSERT_TRUE(ours.IsValid()) << error;
    connection = Socket::Connect("127.0.0.1", ours.LocalPort(), 2000);
    ASSERT_TRUE(connection.IsValid());
  }
  TcpEndpoint loopbackAt(uint16_t port) {
    TcpEndpoint endpoint;
    endpoint.address = htonl(INADDR_LOOPBACK);
    endpoint.port = port;
    return endpoint;
  }
  Socket ours;
  Socket connection;
};

TEST_F(PeerOwnerOnWindows, OurOwnListenerIsOursOrUnknownUnderWine) {
  const PeerOwner owner = platform::FindPeerOwner(connection);
  if (underWine()) {
    EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
    EXPECT_EQ(owner.reason, "the system's TCP table names no process under Wine");
  } else {
    EXPECT_EQ(owner.kind, PeerOwnerKind::ownUser) << owner.reason;
    EXPECT_EQ(owner.owner.rfind("user S-1-", 0), 0u) << owner.owner;
    EXPECT_EQ(owner.listener, "process " + std::to_string(GetCurrentProcessId()));
  }
}

// The table has the other end of our connection and our listener; the
// process it names for them is ours, or 0 under Wine.
TEST_F(PeerOwnerOnWindows, TheTableNamesOurProcessOrNoneUnderWine) {
  std::vector<TcpTableRow> rows;
  std::string failure;
  ASSERT_TRUE(platform::ReadTcpTable(loopbackAt(ours.LocalPort()), rows, failure)) << failure;
  const TcpEndpoint ourEnd = loopbackAt(connection.LocalPort());
  int otherEnds = 0;
  int listeners = 0;
  for (const TcpTableRow& row : rows) {
    const bool otherEnd = !row.listening && row.remote == ourEnd;
    if (!otherEnd && !row.listening) continue;
    (otherEnd ? otherEnds : listeners) += 1;
    EXPECT_EQ(row.owner, underWine() ? 0u : GetCurrentProcessId());
  }
  // At least ours: on a busy machine the table (Wine's is the whole
  // machine's) has once held a second row of the same two ends, a
  // closed connection's that the kernel had not yet let go.
  EXPECT_GE(otherEnds, 1);
  EXPECT_EQ(listeners, 1);
}

TEST_F(PeerOwnerOnWindows, AnUnreadableTableSaysWhy) {
  platform::InjectedFailureForTesting refused(platform::InjectedCall::OwnerTable);
  std::vector<TcpTableRow> rows;
  std::string failure;
  EXPECT_FALSE(platform::ReadTcpTable(loopbackAt(ours.LocalPort()), rows, failure));
  EXPECT_EQ(failure, std::string("the system's TCP table cannot be read: ") +
                         platform::kInjectedFailureText);
}

}  // namespace

}  // namespace Murmurel::test
