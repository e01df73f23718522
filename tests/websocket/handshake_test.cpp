// The opening handshake: the protocol's example key, and each way a server
// answer or a client request can be wrong.
#include "websocket/handshake.h"

#include <gtest/gtest.h>

#include <string>

#include "websocket/base64.h"

namespace Murmurel::test {

namespace {

TEST(WebSocketHandshake, AcceptOfTheProtocolExample) {
  EXPECT_EQ(ws::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, KeysAreRandomSixteenBytes) {
  std::string a = ws::makeKey(), b = ws::makeKey();
  ASSERT_TRUE(ws::base64Decode(a).has_value());
  // The size is taken after decoding, since sixteen bytes make a base64 text of 24 characters.
  EXPECT_EQ(ws::base64Decode(a)->size(), 16u);
  // Two random keys of sixteen bytes are equal by chance once in 2^128 pairs, so equal keys here
  // mean a generator that repeats itself.
  EXPECT_NE(a, b);
}

TEST(WebSocketHandshake, ServerAnswersChecked) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string good = ws::serverAnswer(key);
  // An empty string means the answer is accepted; otherwise the string tells what is wrong.
  EXPECT_EQ(ws::checkServerAnswer(good, key), "");
  // The size ends with the blank line that closes the head. Bytes after it are not counted,
  // because they may already be frames.
  EXPECT_EQ(ws::headSize(good + "extra"), good.size());
  // Without its last byte the head is incomplete, which gives 0, a sign to read more and not an
  // error.
  EXPECT_EQ(ws::headSize(good.substr(0, good.size() - 1)), 0u);
  // A head that reaches the limit without an end is refused, so a peer cannot make the reader
  // collect bytes for ever.
  EXPECT_EQ(ws::headSize(std::string(ws::kMaxHeadSize, 'a')), ws::kHeadTooLong);

  const std::string accept = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
  // The mixed case and the list in Connection are deliberate: both must be accepted. Each case
  // below adds the empty line that ends its head.
  const std::string upgrade = "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n";
  // The first case is good, and each later one breaks a single rule. The wrong accept differs only
  // in the case of one letter, so that value must be compared exactly although "WebSocket" is not.
  struct {
    const char* name;
    std::string head;
    bool good;
  } const cases[] = {
      {"any case, listed Connection", "HTTP/1.1 101 OK\r\n" + upgrade + accept + "\r\n", true},
      {"not 101", "HTTP/1.1 200 OK\r\n" + upgrade + accept + "\r\n", false},
      {"HTTP/1.0", "HTTP/1.0 101 OK\r\n" + upgrade + accept + "\r\n", false},
      {"no Upgrade", "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\n" + accept + "\r\n", false},
      {"no Connection", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\n" + accept + "\r\n", false},
      {"wrong accept",
       "HTTP/1.1 101 OK\r\n" + upgrade + "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOO=\r\n\r\n",
       false},
      {"two accepts", "HTTP/1.1 101 OK\r\n" + upgrade + accept + accept + "\r\n", false},
      {"no accept", "HTTP/1.1 101 OK\r\n" + upgrade + "\r\n", false},
      {"extension", "HTTP/1.1 101 OK\r\n" + upgrade + accept +
                        "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n",
       false},
      {"subprotocol", "HTTP/1.1 101 OK\r\n" + upgrade + accept + "Sec-WebSocket-Protocol: x\r\n\r\n",
       false},
      {"field without colon", "HTTP/1.1 101 OK\r\n" + upgrade + accept + "junk\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    // Only whether there is a problem is compared, so the wording of the messages may change
    // freely.
    EXPECT_EQ(ws::checkServerAnswer(c.head, key).empty(), c.good) << c.name;
  }
}

TEST(WebSocketHandshake, ClientRequestReadBackByTheServerSide) {
  const std::string key = ws::makeKey();
  std::string error;
  auto hello = ws::readClientRequest(ws::clientRequest("127.0.0.1", 5899, "/", key), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(hello.path, "/");
  EXPECT_EQ(hello.host, "127.0.0.1:5899");
  EXPECT_EQ(hello.key, key);

  // Holds all that a request needs except the version and the key, so the cases built on it fail
  // for those alone. The short key "Zm9v" is valid base64 but decodes to three bytes.
  const std::string base = "GET / HTTP/1.1\r\nHost: 127.0.0.1:5899\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\n";
  struct {
    const char* name;
    std::string head;
  } const bad[] = {
      {"POST", "POST / HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"version 8", base + "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: " + key + "\r\n\r\n"},
      {"short key", base + "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: Zm9v\r\n\r\n"},
      {"no key", base + "Sec-WebSocket-Version: 13\r\n\r\n"},
      {"no upgrade", "GET / HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Key: " + key + "\r\n\r\n"},
  };
  for (const auto& c : bad) {
    ws::readClientRequest(c.head, error);
    EXPECT_NE(error, "") << c.name;
  }
}

}  // namespace

}  // namespace Murmurel::test
