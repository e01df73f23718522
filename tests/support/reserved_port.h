// Ports a test keeps for itself, so that nothing of the test's ever knocks
// on the user's own TeamSpeak (ClientQuery on 25639, Remote Apps on 5899).
//
// ReservedPort: a loopback port bound and never listened on, held for the
// object's life. A connection to it is refused at once, the fastest and
// surest "nothing answers", and no other program can take the port while
// the test runs (a closed listener's port could be taken by anyone).
//
// ReservedVoicePorts: two of them, written as "ClientQueryPort" and
// "RemoteAppsPort" into the current registry's settings key, so that an
// applet built after it (automatic choice included) asks ports of the
// test's own. Make it after the last registry sandbox of the test.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel::test {

class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  uint16_t port() const { return port_; }

 private:
  uintptr_t handle_;
  uint16_t port_ = 0;
};

class ReservedVoicePorts {
 public:
  ReservedVoicePorts() { write(); }
  // Writes both values again (a test that emptied the key first).
  void write() const;
  // The two values as lines of a .reg file's key, for tests that write
  // their settings as a whole hive text.
  std::string regLines() const;

  uint16_t clientQuery() const { return clientQuery_.port(); }
  uint16_t remoteApps() const { return remoteApps_.port(); }

 private:
  ReservedPort clientQuery_;
  ReservedPort remoteApps_;
};

}  // namespace Murmurel::test
