// Who holds the other end of a connected loopback socket. Another local
// user, or a program that took a well-known port first, is as foreign as a
// web page: no key, token or page goes to it. The other end is found by the
// connection's own port pair after it is made, so nothing can change
// between the check and the connection it is about.
//
// Linux: the row of /proc/net/tcp or /proc/net/tcp6 whose addresses are
// this socket's turned round; its uid (the listening socket's row when the
// other end is not taken yet) and the listening socket's inode. Windows:
// the owning process of that row in the system's TCP table, and the user
// (SID) of that process's token. Where the system does not tell, the
// answer is `unknown`: Wine's table gives process 0 for every row (and
// takes seconds to read on a busy machine), so under Wine it is not read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Murmurel::platform {

class Socket;

enum class PeerOwnerKind {
  ownUser,    // the user this program runs as
  otherUser,  // another user, or one whose user cannot be read
  unknown,    // the system cannot tell
};

struct PeerOwner {
  PeerOwnerKind kind = PeerOwnerKind::unknown;
  // For the log: "uid 1001" on Linux, "user S-1-5-..., process 4321" on
  // Windows. Empty when unknown.
  std::string owner;
  // The same for every connection of one user ("uid 1001", the SID), so a
  // caller can say a thing once per user.
  std::string user;
  // The other end's listening socket, when it listens on our peer's
  // address: "socket inode 12345" (Linux), "process 4321" (Windows); empty
  // for a connection that came to us.
  std::string listener;
  // Why the owner is unknown, in a sentence for the log.
  std::string reason;
};

// Who holds the other end of `connection` (connected, IPv4). Never throws;
// a socket that is not connected, or a table the system refuses, is
// `unknown` with the reason.
PeerOwner FindPeerOwner(const Socket& connection);

// One end of a TCP connection: the address as the system stores it
// (network byte order, as in in_addr) and the port in host order.
struct TcpEndpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const TcpEndpoint& other) const {
    return address == other.address && port == other.port;
  }
};

// One row of the system's TCP table, as both systems' tables have it.
struct TcpTableRow {
  TcpEndpoint local;
  TcpEndpoint remote;
  bool listening = false;
  uint32_t owner = 0;     // Linux: uid. Windows: process id (0: not told)
  uint64_t socketId = 0;  // Linux: the socket's inode (0: not taken by a process yet)
};

// The rows of the system's TCP table that can be the other end of a
// connection to `peer`, or listen where it is (Linux: /proc/net/tcp and
// tcp6; Windows: the table with each row's process). False, with the
// reason in `failure`, when the table cannot be read.
bool ReadTcpTable(TcpEndpoint peer, std::vector<TcpTableRow>& rows, std::string& failure);

// One line of /proc/net/tcp or /proc/net/tcp6, when it is a row of an IPv4
// connection (an IPv6 row qualifies when both addresses are IPv4-mapped or
// unspecified); false for the heading and anything else.
bool ParseProcNetTcpLine(std::string_view line, TcpTableRow& row);

// The owner of the other end of the connection `local` -> `peer`, told by
// uid, for the rows of /proc/net/tcp and /proc/net/tcp6.
PeerOwner PeerOwnerByUid(const std::vector<TcpTableRow>& rows, TcpEndpoint local, TcpEndpoint peer,
                         uint32_t ownUid);

// What is known of a process's user: its SID as text, and whether it is
// the user this program runs as. `readable` false when the process or its
// token cannot be opened (`failure` says why).
struct ProcessUser {
  bool readable = false;
  bool own = false;
  std::string sid;
  std::string failure;
};

// The same for the rows of the Windows table, told by process; `userOf`
// gives a process's user.
PeerOwner PeerOwnerByProcess(const std::vector<TcpTableRow>& rows, TcpEndpoint local,
                             TcpEndpoint peer,
                             const std::function<ProcessUser(uint32_t process)>& userOf);

}  // namespace Murmurel::platform
