// Telling who holds the other end of a loopback connection from the
// systems' TCP tables: rows made up for each case, in each system's form,
// on both builds. The real tables are read in the _posix and _win32 tests.
#include "platform/socket_owner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using platform::PeerOwner;
using platform::PeerOwnerKind;
using platform::TcpEndpoint;
using platform::TcpTableRow;

// 127.0.0.1 as the system stores it.
uint32_t loopback() {
  const unsigned char bytes[4] = {127, 0, 0, 1};
  uint32_t stored = 0;
  std::memcpy(&stored, bytes, sizeof stored);
  return stored;
}

// We connected from :40000 to a client listening on :25000.
const TcpEndpoint kUs{loopback(), 40000};
const TcpEndpoint kThem{loopback(), 25000};

TcpTableRow row(TcpEndpoint local, TcpEndpoint remote, bool listening, uint32_t owner,
                uint64_t socketId = 0) {
  TcpTableRow r;
  r.local = local;
  r.remote = remote;
  r.listening = listening;
  r.owner = owner;
  r.socketId = socketId;
  return r;
}

// A table as a busy machine has it: our own end, the listener, the other
// end, and a connection of someone else's to the same port.
std::vector<TcpTableRow> tableWith(uint32_t listenerOwner, uint32_t otherEndOwner,
                                   uint64_t otherEndSocket = 0) {
  return {
      row(kUs, kThem, false, 77, 900),
      row(TcpEndpoint{0, 25000}, TcpEndpoint{0, 0}, true, listenerOwner, 500),
      row(kThem, TcpEndpoint{loopback(), 41111}, false, 99, 901),
      row(kThem, kUs, false, otherEndOwner, otherEndSocket),
  };
}

platform::ProcessUser userNamed(const char* sid, bool own) {
  platform::ProcessUser user;
  user.readable = true;
  user.own = own;
  user.sid = sid;
  return user;
}

TEST(PeerOwnerByProcess, TellsTheProcessAndItsUserFromTheRows) {
  struct tableCase {
    const char* name;
    uint32_t otherEndProcess;
    PeerOwnerKind kind;
    const char* owner;  // or the reason's start, when unknown
  };
  const tableCase cases[] = {
      {"same user", 4321, PeerOwnerKind::ownUser, "user S-1-5-21-1-1000, process 4321"},
      {"other user", 5555, PeerOwnerKind::otherUser, "user S-1-5-21-1-1001, process 5555"},
      {"no owner (as under Wine)", 0, PeerOwnerKind::unknown,
       "the system's TCP table names no process for 127.0.0.1:25000"},
      {"user not readable", 666, PeerOwnerKind::otherUser,
       "process 666, whose user cannot be read (cannot open it: system error 5)"},
  };
  for (const tableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> asked;
    const PeerOwner owner = platform::PeerOwnerByProcess(
        tableWith(c.otherEndProcess, c.otherEndProcess), kUs, kThem, [&](uint32_t process) {
          asked.push_back(process);
          if (process == 4321) return userNamed("S-1-5-21-1-1000", true);
          if (process == 5555) return userNamed("S-1-5-21-1-1001", false);
          platform::ProcessUser unreadable;
          unreadable.failure = "cannot open it: system error 5";
          return unreadable;
        });
    EXPECT_EQ(owner.kind, c.kind);
    if (c.kind == PeerOwnerKind::unknown) {
      EXPECT_EQ(owner.reason, c.owner);
      EXPECT_TRUE(asked.empty()) << "process 0 is nobody to ask about";
      continue;
    }
    EXPECT_EQ(owner.owner, c.owner);
    // The other end's process is asked about, not the neighbours'.
    EXPECT_EQ(asked, std::vector<uint32_t>{c.otherEndProcess});
    EXPECT_EQ(owner.listener, "process " + std::to_string(c.otherEndProcess));
  }
}

TEST(PeerOwnerByProcess, AConnectionNotInTheTableIsUnknown) {
  std::vector<TcpTableRow> rows = tableWith(4321, 4321);
  rows.pop_back();
  const PeerOwner owner = platform::PeerOwnerByProcess(
      rows, kUs, kThem, [](uint32_t) { return userNamed("S-1-5-21-1-1000", true); });
  EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
  EXPECT_EQ(owner.reason,
            "the other end of 127.0.0.1:40000 -> :25000 is not in the system's TCP table");
}

TEST(PeerOwnerByUid, TellsTheUidOfTheOtherEndOrOfItsListener) {
  struct uidCase {
    const char* name;
    uint32_t listenerUid;
    uint32_t otherEndUid;
    uint64_t otherEndSocket;  // 0: not taken by the listener yet
    PeerOwnerKind kind;
    const char* owner;
  };
  const uidCase cases[] = {
      {"same user", 1000, 1000, 902, PeerOwnerKind::ownUser, "uid 1000"},
      {"other user", 1001, 1001, 902, PeerOwnerKind::otherUser, "uid 1001"},
      // The socket was handed to another user's process, which holds it.
      {"taken by another user", 1000, 1001, 902, PeerOwnerKind::otherUser, "uid 1001"},
      // Not taken yet: older systems say uid 0 for it; the listener tells.
      {"not taken yet, own listener", 1000, 0, 0, PeerOwnerKind::ownUser, "uid 1000"},
      {"not taken yet, other listener", 1001, 0, 0, PeerOwnerKind::otherUser, "uid 1001"},
  };
  for (const uidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerOwner owner = platform::PeerOwnerByUid(
        tableWith(c.listenerUid, c.otherEndUid, c.otherEndSocket), kUs, kThem, 1000);
    EXPECT_EQ(owner.kind, c.kind);
    EXPECT_EQ(owner.owner, c.owner);
    EXPECT_EQ(owner.user, c.owner);
    EXPECT_EQ(owner.listener, "socket inode 500");
  }
}

TEST(PeerOwnerByUid, WithoutTheOtherEndOrAListenerForItItIsUnknown) {
  std::vector<TcpTableRow> noOtherEnd = tableWith(1000, 1000, 902);
  noOtherEnd.pop_back();
  EXPECT_EQ(platform::PeerOwnerByUid(noOtherEnd, kUs, kThem, 1000).kind, PeerOwnerKind::unknown);
  // Not taken yet and no listener: nothing says whose it is.
  const std::vector<TcpTableRow> noListener = {row(kThem, kUs, false, 0, 0)};
  const PeerOwner owner = platform::PeerOwnerByUid(noListener, kUs, kThem, 1000);
  EXPECT_EQ(owner.kind, PeerOwnerKind::unknown);
  EXPECT_EQ(owner.reason, "the other end of 127.0.0.1:40000 is not taken by a process yet");
}

// A connection that came to us (a browser's): the other end listens
// nowhere, and its uid is the connecting process's.
TEST(PeerOwnerByUid, AConnectionThatCameToUsHasNoListener) {
  const std::vector<TcpTableRow> rows = {row(kThem, kUs, false, 1001, 903)};
  const PeerOwner owner = platform::PeerOwnerByUid(rows, kUs, kThem, 1000);
  EXPECT_EQ(owner.kind, PeerOwnerKind::otherUser);
  EXPECT_EQ(owner.owner, "uid 1001");
  EXPECT_EQ(owner.listener, "");
}

TEST(ProcNetTcp, ReadsRowsOfIpv4ConnectionsInBothFiles) {
  TcpTableRow parsed;
  // The heading and lines of other forms are no rows.
  for (const char* notARow :
       {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode",
        "", "   0: 0100007F:63E7 00000000:0000 0A 00000000:00000000 00:00000000",
        "   0: 0100007F:1FFFF 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1",
        // IPv6 proper, not mapped.
        "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000 0 7 1"}) {
    EXPECT_FALSE(platform::ParseProcNetTcpLine(notARow, parsed)) << notARow;
  }
  const std::string tcp =
      "   3: 0100007F:D938 0100007F:C609 01 00000000:00000000 00:00000000 00000000 65534        "
      "0 68275 2 0000000055f54ea6 20 0 0 10 -1\n";
  ASSERT_TRUE(platform::ParseProcNetTcpLine(tcp, parsed));
  EXPECT_EQ(parsed.local, (TcpEndpoint{loopback(), 0xD938}));
  EXPECT_EQ(parsed.remote, (TcpEndpoint{loopback(), 0xC609}));
  EXPECT_FALSE(parsed.listening);
  EXPECT_EQ(parsed.owner, 65534u);
  EXPECT_EQ(parsed.socketId, 68275u);

  // A listener on all addresses of IPv6 and IPv4, and one of its
  // connections as IPv4-mapped addresses.
  const uint32_t mappedFfff = [] {
    const unsigned char bytes[4] = {0, 0, 0xff, 0xff};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }();
  char mapped[16];
  std::snprintf(mapped, sizeof mapped, "%08X", mappedFfff);
  const std::string loop = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", loopback());
    return std::string(text);
  }();
  const std::string six = "   0: 00000000000000000000000000000000:63E7 "
                          "00000000000000000000000000000000:0000 0A 00000000:00000000 "
                          "00:00000000 00000000  1001        0 5123 1\n";
  ASSERT_TRUE(platform::ParseProcNetTcpLine(six, parsed));
  EXPECT_TRUE(parsed.listening);
  EXPECT_EQ(parsed.local, (TcpEndpoint{0, 0x63E7}));
  EXPECT_EQ(parsed.owner, 1001u);
  const std::string sixMapped = "   1: 0000000000000000" + std::string(mapped) + loop +
                                ":63E7 0000000000000000" + mapped + loop +
                                ":9C40 01 00000000:00000000 00:00000000 00000000  1001 0 5124 1";
  ASSERT_TRUE(platform::ParseProcNetTcpLine(sixMapped, parsed)) << sixMapped;
  EXPECT_EQ(parsed.local, (TcpEndpoint{loopback(), 0x63E7}));
  EXPECT_EQ(parsed.remote, (TcpEndpoint{loopback(), 0x9C40}));
  EXPECT_EQ(parsed.socketId, 5124u);
}

}  // namespace

}  // namespace Murmurel::test
