// A process of another local user (uid and gid 65534, "nobody") holding
// one loopback socket, for the tests of what such a user gets from us. It
// needs the test to run as root (as CI does); otherwise `start` says why
// not and the test is skipped with that reason.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Murmurel::test {

inline constexpr uid_t kOtherUid = 65534;
// What a serving one collects for each connection it took.
inline constexpr char kConnectionMark[] = "<connection>";

class OtherUserSocket {
 public:
  ~OtherUserSocket();
  OtherUserSocket(const OtherUserSocket&) = delete;
  OtherUserSocket& operator=(const OtherUserSocket&) = delete;

  // Listens on 127.0.0.1 (a free port), takes one connection once a test
  // connected, and holds it (without a word) until destroyed.
  static std::unique_ptr<OtherUserSocket> listen(std::string& whyNot);
  // Listens on 127.0.0.1 (a free port) and takes every connection: writes
  // kConnectionMark to what it collects, sends `greeting`, and collects
  // whatever comes until the other end closes.
  static std::unique_ptr<OtherUserSocket> serve(const std::string& greeting, std::string& whyNot);
  // Connects to 127.0.0.1:port, sends `request`, and reads until the
  // other end closes (at most 5 s).
  static std::unique_ptr<OtherUserSocket> connect(uint16_t port, const std::string& request,
                                                  std::string& whyNot);

  uint16_t port() const { return port_; }
  // What a connecting one read, once it ended.
  std::string finish();
  // What a serving one collected: ends its process first.
  std::string stopAndCollect();

 private:
  OtherUserSocket() = default;
  static std::unique_ptr<OtherUserSocket> start(bool listening, bool serving, uint16_t port,
                                                const std::string& request, std::string& whyNot);
  pid_t child_ = -1;
  int fromChild_ = -1;
  uint16_t port_ = 0;
};

}  // namespace Murmurel::test
