// Why a connection was not made, as Socket::Connect tells it: no one
// there, or one of our own calls refused on the way (each made to fail on
// purpose), so a client can say which instead of "nothing answers" for all.
#include <gtest/gtest.h>

#include <string>

#include "platform/failure_injection.h"
#include "platform/socket.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

using platform::ConnectFailure;
using platform::InjectedCall;
using platform::Socket;


TEST(SocketConnect, SaysWhetherNoOneIsThereOrWhichCallWasRefused) {
  std::string error;
  Socket listener = Socket::ListenLoopback(0, error);
  ASSERT_TRUE(listener.IsValid()) << error;
  struct refusal {
    InjectedCall call;
    const char* text;  // the start of the reason
  };
  const refusal refusals[] = {
      {InjectedCall::Socket, "cannot make a socket: "},
      {InjectedCall::Fcntl, "cannot make the socket non-blocking: "},
      {InjectedCall::Poll, "cannot wait for the connection: "},
      {InjectedCall::Getsockopt, "cannot read how the connection went: "},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    platform::InjectedFailureForTesting failing(r.call);
    ConnectFailure failure;
    EXPECT_FALSE(Socket::Connect("127.0.0.1", listener.LocalPort(), 2000, &failure).IsValid());
    EXPECT_EQ(failing.Failures(), 1u);
    EXPECT_FALSE(failure.nothingListens);
    EXPECT_EQ(failure.text.rfind(r.text, 0), 0u) << failure.text;
    EXPECT_GT(failure.text.size(), std::string(r.text).size()) << "the system's reason follows";
  }
  ConnectFailure failure;
  EXPECT_TRUE(Socket::Connect("127.0.0.1", listener.LocalPort(), 2000, &failure).IsValid())
      << failure.text;
}

TEST(SocketConnect, NoListenerIsNoOneThere) {
  ConnectFailure failure;
  // A port of ours that nothing listens on, and nothing else can take.
  const ReservedPort nobody;
  EXPECT_FALSE(Socket::Connect("127.0.0.1", nobody.port(), 2000, &failure).IsValid());
  EXPECT_TRUE(failure.nothingListens) << failure.text;
  EXPECT_NE(failure.text.find("connect"), std::string::npos) << failure.text;
}

// A wait, a read or a write the system refuses leaves its reason, where a
// caller can tell it from a timeout or a peer that went away.
TEST(SocketCalls, RefusedWaitReadAndWriteKeepTheirReason) {
  std::string error;
  Socket listener = Socket::ListenLoopback(0, error);
  ASSERT_TRUE(listener.IsValid()) << error;
  Socket connection = Socket::Connect("127.0.0.1", listener.LocalPort(), 2000);
  ASSERT_TRUE(connection.IsValid());
  platform::PollRequest request;
  request.socket = &connection;
  request.wantWrite = true;
  std::string failure = "left over";
  EXPECT_EQ(platform::PollSockets(&request, 1, 1000, &failure), 1u);
  EXPECT_EQ(failure, "");
  {
    platform::InjectedFailureForTesting failing(InjectedCall::Poll);
    EXPECT_EQ(platform::PollSockets(&request, 1, 1000, &failure), 0u);
    EXPECT_NE(failure, "");
  }
  char byte = 'x';
  {
    platform::InjectedFailureForTesting failing(InjectedCall::Send);
    EXPECT_EQ(connection.Send(&byte, 1), -2);
  }
  const std::string sendReason = Socket::LastErrorText();
  EXPECT_NE(sendReason, "");
  {
    platform::InjectedFailureForTesting failing(InjectedCall::Recv);
    EXPECT_EQ(connection.Receive(&byte, 1), -2);
  }
  EXPECT_NE(Socket::LastErrorText(), "");
  // Nothing sent yet is no error.
  EXPECT_EQ(connection.Receive(&byte, 1), -1);
}

}  // namespace

}  // namespace Murmurel::test
