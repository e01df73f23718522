#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "platform/socket_owner.h"

namespace Murmurel::platform {

namespace {

// The rows that can be the other end of a connection to `peer` or its
// listener; the rest of a busy machine's table is not kept.
bool readTable(const char* file, TcpEndpoint peer, std::vector<TcpTableRow>& rows,
               std::string& failure) {
  FILE* in = InjectedFailure(InjectedCall::OwnerTable, file) ? (errno = EACCES, nullptr)
                                                              : std::fopen(file, "re");
  if (in == nullptr) {
    failure = std::string("cannot read ") + file + ": " + std::strerror(errno);
    return false;
  }
  char line[512];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    TcpTableRow row;
    if (!ParseProcNetTcpLine(line, row) || row.local.port != peer.port) continue;
    if (row.listening || row.local == peer) rows.push_back(row);
  }
  std::fclose(in);
  return true;
}

bool endpointOf(int fd, bool peer, TcpEndpoint& endpoint) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.sin_family != AF_INET) return false;
  endpoint.address = address.sin_addr.s_addr;
  endpoint.port = ntohs(address.sin_port);
  return true;
}

}  // namespace

bool ReadTcpTable(TcpEndpoint peer, std::vector<TcpTableRow>& rows, std::string& failure) {
  // A listener of IPv6 sockets that takes IPv4 too shows its rows in tcp6.
  std::string failure4;
  std::string failure6;
  const bool four = readTable("/proc/net/tcp", peer, rows, failure4);
  const bool six = readTable("/proc/net/tcp6", peer, rows, failure6);
  failure = !four && !six ? failure4 + "; " + failure6 : four ? failure6 : failure4;
  return four || six;
}

PeerOwner FindPeerOwner(const Socket& connection) {
  PeerOwner owner;
  TcpEndpoint local;
  TcpEndpoint peer;
  if (!connection.IsValid() || !endpointOf(connection.handle_, false, local) ||
      !endpointOf(connection.handle_, true, peer)) {
    owner.reason = std::string("the connection's ends cannot be read: ") + std::strerror(errno);
    return owner;
  }
  std::vector<TcpTableRow> rows;
  std::string failure;
  if (!ReadTcpTable(peer, rows, failure)) {
    owner.reason = failure;
    return owner;
  }
  owner = PeerOwnerByUid(rows, local, peer, static_cast<uint32_t>(geteuid()));
  // One of the two files unread may have held the row.
  if (owner.kind == PeerOwnerKind::unknown && !failure.empty()) owner.reason += "; " + failure;
  return owner;
}

}  // namespace Murmurel::platform
