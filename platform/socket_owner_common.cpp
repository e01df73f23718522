// Reading the systems' TCP tables, the same on both builds so that each
// system's rows can be tried on either; each build's file fetches the rows.
#include <cstring>
#include <string>

#include "platform/socket_owner.h"

namespace Murmurel::platform {

namespace {

bool hexValue(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return true;
}

bool decimalValue(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// The words of a line, split at spaces.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// "0100007F:63E7" (IPv4: one word in the machine's order, as the kernel
// prints the stored address) or 32 hex digits for IPv6 (four such words);
// an IPv6 address counts only as IPv4-mapped (::ffff:a.b.c.d) or as ::.
bool endpointOf(std::string_view text, TcpEndpoint& endpoint) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t port = 0;
  if (!hexValue(text.substr(colon + 1), port) || port > 0xFFFF) return false;
  endpoint.port = static_cast<uint16_t>(port);
  const std::string_view address = text.substr(0, colon);
  uint64_t word = 0;
  if (address.size() == 8) {
    if (!hexValue(address, word)) return false;
    endpoint.address = static_cast<uint32_t>(word);
    return true;
  }
  if (address.size() != 32) return false;
  uint64_t words[4];
  for (int i = 0; i < 4; ++i) {
    if (!hexValue(address.substr(static_cast<size_t>(i) * 8, 8), words[i])) return false;
  }
  if (words[0] != 0 || words[1] != 0) return false;
  if (words[2] == 0 && words[3] == 0) {
    endpoint.address = 0;
    return true;
  }
  // The ffff of the mapped form as stored (bytes 00 00 ff ff), read as a
  // word in the machine's order, as the kernel prints it.
  const unsigned char mapped[4] = {0, 0, 0xff, 0xff};
  uint32_t mappedWord = 0;
  std::memcpy(&mappedWord, mapped, sizeof mappedWord);
  if (words[2] != mappedWord) return false;
  endpoint.address = static_cast<uint32_t>(words[3]);
  return true;
}

// The row of the other end of `local` -> `peer`: its local side is our
// peer and its remote side is us.
const TcpTableRow* otherEnd(const std::vector<TcpTableRow>& rows, TcpEndpoint local,
                            TcpEndpoint peer) {
  for (const TcpTableRow& row : rows) {
    if (!row.listening && row.local == peer && row.remote == local) return &row;
  }
  return nullptr;
}

// The socket listening where we connected, on that address or on all.
const TcpTableRow* listenerAt(const std::vector<TcpTableRow>& rows, TcpEndpoint peer) {
  const TcpTableRow* any = nullptr;
  for (const TcpTableRow& row : rows) {
    if (!row.listening || row.local.port != peer.port) continue;
    if (row.local.address == peer.address) return &row;
    if (row.local.address == 0 && any == nullptr) any = &row;
  }
  return any;
}

PeerOwner unknownOwner(std::string reason) {
  PeerOwner owner;
  owner.reason = std::move(reason);
  return owner;
}

}  // namespace

bool ParseProcNetTcpLine(std::string_view line, TcpTableRow& row) {
  // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
  const std::vector<std::string_view> words = wordsOf(line);
  if (words.size() < 10 || words[0].empty() || words[0].back() != ':') return false;
  TcpTableRow parsed;
  uint64_t state = 0;
  uint64_t uid = 0;
  uint64_t inode = 0;
  if (!endpointOf(words[1], parsed.local) || !endpointOf(words[2], parsed.remote) ||
      !hexValue(words[3], state) || !decimalValue(words[7], uid) || uid > 0xFFFFFFFFu ||
      !decimalValue(words[9], inode)) {
    return false;
  }
  parsed.listening = state == 0x0A;
  parsed.owner = static_cast<uint32_t>(uid);
  parsed.socketId = inode;
  row = parsed;
  return true;
}

PeerOwner PeerOwnerByUid(const std::vector<TcpTableRow>& rows, TcpEndpoint local, TcpEndpoint peer,
                         uint32_t ownUid) {
  const TcpTableRow* end = otherEnd(rows, local, peer);
  const TcpTableRow* listener = listenerAt(rows, peer);
  if (end == nullptr) {
    return unknownOwner("the other end of 127.0.0.1:" + std::to_string(local.port) + " -> :" +
                        std::to_string(peer.port) + " is not in the system's TCP table");
  }
  // A connection the listener has not taken yet has no socket of its own
  // (inode 0); older systems then give uid 0 for it, so the listening
  // socket's owner tells.
  uint32_t uid = end->owner;
  if (end->socketId == 0) {
    if (listener == nullptr) {
      return unknownOwner("the other end of 127.0.0.1:" + std::to_string(local.port) +
                          " is not taken by a process yet");
    }
    uid = listener->owner;
  }
  PeerOwner owner;
  owner.kind = uid == ownUid ? PeerOwnerKind::ownUser : PeerOwnerKind::otherUser;
  owner.owner = "uid " + std::to_string(uid);
  owner.user = owner.owner;
  if (listener != nullptr) owner.listener = "socket inode " + std::to_string(listener->socketId);
  return owner;
}

PeerOwner PeerOwnerByProcess(const std::vector<TcpTableRow>& rows, TcpEndpoint local,
                             TcpEndpoint peer,
                             const std::function<ProcessUser(uint32_t process)>& userOf) {
  const TcpTableRow* end = otherEnd(rows, local, peer);
  if (end == nullptr) {
    return unknownOwner("the other end of 127.0.0.1:" + std::to_string(local.port) + " -> :" +
                        std::to_string(peer.port) + " is not in the system's TCP table");
  }
  if (end->owner == 0) {
    return unknownOwner("the system's TCP table names no process for 127.0.0.1:" +
                        std::to_string(peer.port));
  }
  const std::string process = "process " + std::to_string(end->owner);
  const ProcessUser user = userOf(end->owner);
  PeerOwner owner;
  const TcpTableRow* listener = listenerAt(rows, peer);
  if (listener != nullptr && listener->owner != 0) {
    owner.listener = "process " + std::to_string(listener->owner);
  }
  if (!user.readable) {
    // A user we cannot read is not shown to be ours: it gets nothing.
    owner.kind = PeerOwnerKind::otherUser;
    owner.owner = process + ", whose user cannot be read (" + user.failure + ")";
    owner.user = process;
    return owner;
  }
  owner.kind = user.own ? PeerOwnerKind::ownUser : PeerOwnerKind::otherUser;
  owner.owner = "user " + user.sid + ", " + process;
  owner.user = user.sid;
  return owner;
}

}  // namespace Murmurel::platform
