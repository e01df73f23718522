/*
 * Binds a loopback TCP socket to a port the system picks and keeps it bound, without listening,
 * until the object goes. Two such ports are then published as settings, either straight into the
 * current user's registry hive or as text for a hive file.
 */
#include "tests/support/reserved_port.h"

#include <cstdio>
#include <stdexcept>

#include "platform/registry.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Murmurel::test {

namespace {

#ifdef _WIN32
using nativeSocket = SOCKET;
const uintptr_t kNone = static_cast<uintptr_t>(INVALID_SOCKET);
void closeNative(uintptr_t handle) { closesocket(static_cast<SOCKET>(handle)); }
#else
using nativeSocket = int;
const uintptr_t kNone = static_cast<uintptr_t>(-1);
void closeNative(uintptr_t handle) { close(static_cast<int>(handle)); }
#endif

}  // namespace

ReservedPort::ReservedPort() : handle_(kNone) {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no sockets");
#endif
  const nativeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  handle_ = static_cast<uintptr_t>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname below overwrites this field with the
  // number chosen.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (handle_ == kNone || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (handle_ != kNone) closeNative(handle_);
    throw std::runtime_error("no loopback port could be reserved");
  }
  port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort() {
  closeNative(handle_);
#ifdef _WIN32
  // Winsock counts startups, so each object balances its own, after its socket is closed.
  WSACleanup();
#endif
}

void ReservedVoicePorts::write() const {
  platform::RegistryKey key =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, u"Software\\Murmurel");
  if (!key.IsOpen() || !key.SetDword(u"ClientQueryPort", clientQuery()) ||
      !key.SetDword(u"RemoteAppsPort", remoteApps())) {
    throw std::runtime_error("the test's own voice ports cannot be written");
  }
}

std::string ReservedVoicePorts::regLines() const {
  char lines[96];
  // The dword digits are hexadecimal: port 50000 becomes 0000c350. Both lines take 65 characters,
  // within the buffer.
  std::snprintf(lines, sizeof(lines), "\"ClientQueryPort\"=dword:%08x\n\"RemoteAppsPort\"=dword:%08x\n",
                static_cast<unsigned>(clientQuery()), static_cast<unsigned>(remoteApps()));
  return lines;
}

}  // namespace Murmurel::test
