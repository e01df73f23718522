/*
 * Finds the process at the other end of a connection and compares its user with ours.
 * FindPeerOwner reads both ends of the socket, fetches the matching table rows with ReadTcpTable
 * and passes them to PeerOwnerByProcess, which calls userOfProcess back for the process it picks.
 * A step that fails before that call gives an unknown owner with a reason; a process whose user
 * cannot be read is counted as another user.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "platform/socket_owner.h"

namespace Murmurel::platform {

namespace {

std::string codeText(DWORD code) { return "system error " + std::to_string(code); }

// A token's user, copied out (the buffer is the token's TOKEN_USER).
std::vector<unsigned char> tokenUser(HANDLE process, std::string& failure) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    failure = "cannot open its token: " + codeText(GetLastError());
    return {};
  }
  DWORD size = 0;
  // Called without a buffer, this fails on purpose and only reports the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size > 0 ? size : 1);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    // The sentence is made before CloseHandle, which could change the last error.
    failure = "cannot read its token's user: " + codeText(GetLastError());
    CloseHandle(token);
    return {};
  }
  CloseHandle(token);
  return buffer;
}

// The SID lies inside the vector's own memory, so the pointer holds only while that vector lives
// and is not resized. Moving the vector keeps the memory and the pointer; a copy would still point
// into the first one.
PSID sidOf(std::vector<unsigned char>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

std::string sidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "(SID unreadable)";
  std::string copy = text;
  // The text was allocated by the system and must go back through LocalFree, hence the copy.
  LocalFree(text);
  return copy;
}

ProcessUser userOfProcess(uint32_t process) {
  ProcessUser user;
  std::string failure;
  // Our own user comes first: without it there is nothing to compare, and `readable` stays false.
  std::vector<unsigned char> own = tokenUser(GetCurrentProcess(), failure);
  if (own.empty()) {
    user.failure = "this program's own user cannot be read: " + failure;
    return user;
  }
  // The limited right is enough to open the token, and is granted for more processes than the full
  // query right. The call also fails when the process has ended since the table was read.
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) {
    user.failure = "cannot open it: " + codeText(GetLastError());
    return user;
  }
  std::vector<unsigned char> theirs = tokenUser(handle, failure);
  CloseHandle(handle);
  if (theirs.empty()) {
    user.failure = failure;
    return user;
  }
  user.readable = true;
  user.own = EqualSid(sidOf(own), sidOf(theirs)) != FALSE;
  user.sid = sidText(sidOf(theirs));
  return user;
}

// Looks for a function that only Wine's ntdll exports; the answer is worked out once and kept.
bool underWine() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

}  // namespace

bool ReadTcpTable(TcpEndpoint peer, std::vector<TcpTableRow>& rows, std::string& failure) {
  if (InjectedFailure(InjectedCall::OwnerTable, "GetExtendedTcpTable")) {
    failure = std::string("the system's TCP table cannot be read: ") + kInjectedFailureText;
    return false;
  }
  // The table may grow between asking its size and reading it: each try
  // leaves room for a quarter more rows than were asked for.
  DWORD size = 0;
  std::vector<unsigned char> buffer;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 8 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    // The first try has room for one row and mostly serves to learn the size. If the system then
    // asks for 4000 bytes, the next try brings 5000.
    buffer.resize(size > 0 ? size + size / 4 : sizeof(MIB_TCPTABLE_OWNER_PID));
    size = static_cast<DWORD>(buffer.size());
    result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
  }
  // Also reached when the table outgrew the buffer on all eight tries.
  if (result != NO_ERROR) {
    failure = "the system's TCP table cannot be read: " + codeText(result);
    return false;
  }
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& entry = table->table[i];
    TcpTableRow row;
    row.local.address = entry.dwLocalAddr;
    // The port sits in the low 16 bits in network order: 8080 (0x1F90) is read as 0x901F and
    // turned back by ntohs. The high bits may hold anything, so the cast drops them.
    row.local.port = ntohs(static_cast<u_short>(entry.dwLocalPort));
    row.remote.address = entry.dwRemoteAddr;
    row.remote.port = ntohs(static_cast<u_short>(entry.dwRemotePort));
    row.listening = entry.dwState == MIB_TCP_STATE_LISTEN;
    row.owner = entry.dwOwningPid;
    // An accepted connection shares its listener's port, so this one test keeps both the other
    // end's row and the listener's.
    if (row.local.port == peer.port) rows.push_back(row);
  }
  return true;
}

namespace {

bool endpointOf(SOCKET s, bool peer, TcpEndpoint& endpoint) {
  sockaddr_in address{};
  int length = sizeof address;
  const int got = peer ? getpeername(s, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.sin_family != AF_INET) return false;
  endpoint.address = address.sin_addr.s_addr;
  endpoint.port = ntohs(address.sin_port);
  return true;
}

}  // namespace

PeerOwner FindPeerOwner(const Socket& connection) {
  PeerOwner owner;
  TcpEndpoint local;
  TcpEndpoint peer;
  const SOCKET s = static_cast<SOCKET>(connection.handle_);
  if (!connection.IsValid() || !endpointOf(s, false, local) || !endpointOf(s, true, peer)) {
    owner.reason = "the connection's ends cannot be read: Winsock error " +
                   std::to_string(WSAGetLastError());
    return owner;
  }
  // Asked before the table is read, since reading it there is slow and tells nothing.
  if (underWine()) {
    owner.reason = "the system's TCP table names no process under Wine";
    return owner;
  }
  std::vector<TcpTableRow> rows;
  if (!ReadTcpTable(peer, rows, owner.reason)) return owner;
  return PeerOwnerByProcess(rows, local, peer, userOfProcess);
}

}  // namespace Murmurel::platform
