// The Remote Apps session without a socket, driven byte by byte and by a
// clock it is handed: the answer and the key, refusals, time limits.
#include "teamspeak/clients/ts5/remote_apps_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "websocket/frames.h"
#include "websocket/handshake.h"

namespace Murmurel::test {

namespace {

// The server side of one session: answers the handshake, reads what the
// session sends.
class ScriptedPeer {
 public:
  // Keeps a reference, so the session has to be declared before the peer and outlive it.
  explicit ScriptedPeer(remoteAppsSession& session) : session_(session) {}

  // Needs start() to have queued the request. Clearing the buffer afterwards matters, because
  // received() reads it as frames and the HTTP text would not parse as one.
  void openAt(uint32_t now) {
    const std::string request = session_.outgoing();
    session_.outgoing().clear();
    const std::string marker = "Sec-WebSocket-Key: ";
    // The key is 16 bytes in base64, which is 24 characters.
    const std::string key = request.substr(request.find(marker) + marker.size(), 24);
    const std::string answer = ws::serverAnswer(key);
    // Once the handshake answer is fed, the session queues its auth message without another call.
    session_.feed(answer.data(), answer.size(), now);
  }
  void send(const std::string& text, uint32_t now) {
    std::string wire;
    // The null argument means no mask: frames from a server to a client go unmasked.
    ws::writeFrame(wire, ws::opcode::text, text, nullptr);
    session_.feed(wire.data(), wire.size(), now);
  }
  // Kinds of frames the session sent since the last call ("text:..." for
  // text); each must read as a masked client frame.
  std::vector<std::string> received() {
    // The reader is a member and keeps its state between calls, so one stream can be read in
    // several pieces.
    reader_.feed(session_.outgoing().data(), session_.outgoing().size());
    session_.outgoing().clear();
    std::vector<std::string> out;
    for (ws::frameEvent e = reader_.next(); e.what != ws::frameEvent::kind::none; e = reader_.next()) {
      EXPECT_NE(e.what, ws::frameEvent::kind::failure) << e.reason;
      if (e.what == ws::frameEvent::kind::text) out.push_back("text:" + std::string(e.payload));
      if (e.what == ws::frameEvent::kind::ping) out.push_back("ping");
      if (e.what == ws::frameEvent::kind::close) out.push_back("close");
    }
    return out;
  }

 private:
  remoteAppsSession& session_;
  ws::frameReader reader_{ws::frameRole::server};
};

// An approval that brings a key and no connections. The key is the one the next test already has
// stored.
const std::string kAnswer =
    R"({"type":"auth","status":{"code":0,"message":"ok"},"payload":{"apiKey":"new-key","connections":[]}})";

TEST(RemoteAppsSession, AuthIsSentAtOnceAndANewKeyIsHandedOutOnce) {
  // An empty key stands for no stored key, so the client has to ask its user and askingUser() is
  // true as soon as auth is sent.
  remoteAppsSession session("", "1.09");
  ASSERT_TRUE(session.start(5899, 0));
  ScriptedPeer peer(session);
  peer.openAt(10);
  auto sent = peer.received();
  ASSERT_EQ(sent.size(), 1u);
  // Skips the five characters of "text:" that received() puts in front.
  json auth = parseMessage(sent[0].substr(5));
  EXPECT_EQ(textOf(&auth["type"]), "auth");
  EXPECT_EQ(textOf(&auth["payload"]["identifier"]), "murmurel");
  EXPECT_EQ(textOf(&auth["payload"]["name"]), "Murmurel");
  EXPECT_EQ(textOf(&auth["payload"]["content"]["apiKey"]), "");
  EXPECT_TRUE(session.askingUser());
  // An event before the answer belongs to no session of ours.
  peer.send(R"({"type":"connectStatusChanged","payload":{"connectionId":1,"status":4}})", 20);
  EXPECT_EQ(session.phase(), remoteAppsPhase::waitingApproval);
  peer.send(kAnswer, 30);
  EXPECT_EQ(session.phase(), remoteAppsPhase::approved);
  // The event sent before the answer named connection 1, and it must have left no tab behind.
  EXPECT_TRUE(session.model().tabs().empty());
  ASSERT_TRUE(session.hasIssuedKey());
  EXPECT_TRUE(session.takeIssuedKey() == "new-key");
  // Taking the key also clears it, so it cannot be stored twice.
  EXPECT_FALSE(session.hasIssuedKey());
}

TEST(RemoteAppsSession, TheSameKeyBackIsNothingToStore) {
  remoteAppsSession session("new-key", "1.09");
  session.start(5899, 0);
  ScriptedPeer peer(session);
  peer.openAt(0);
  // With a stored key the answer may come without the user, so nobody is being asked yet. That is
  // assumed only after kKnownKeyWaitMs, counted here from 0 and with the limit itself included.
  EXPECT_FALSE(session.askingUser());
  // A stored key left unanswered: the client asks the user again.
  session.tick(kKnownKeyWaitMs - 1);
  EXPECT_FALSE(session.askingUser());
  session.tick(kKnownKeyWaitMs);
  EXPECT_TRUE(session.askingUser());
  // An answer after that wait is still taken, since the wait changes what is shown and does not
  // end the session.
  peer.send(kAnswer, kKnownKeyWaitMs + 10);
  EXPECT_EQ(session.phase(), remoteAppsPhase::approved);
  EXPECT_FALSE(session.hasIssuedKey());
}

TEST(RemoteAppsSession, EndsAndTheirReasons) {
  struct {
    const char* name;
    // Plays one way for a session to end. It gets the session as well, because some endings have
    // no peer: a closed socket, a tick or raw bytes.
    std::function<void(remoteAppsSession&, ScriptedPeer&)> play;
    remoteAppsEnd end;
  } const cases[] = {
      {"closed before an answer",
       [](remoteAppsSession& s, ScriptedPeer& p) {
         p.openAt(0);
         // The same loss of the connection reads differently by phase: before the answer it is a
         // refusal, after the approval the session is merely lost.
         s.socketClosed(5);
       },
       remoteAppsEnd::notAllowed},
      {"an answer with a non-zero status",
       [](remoteAppsSession&, ScriptedPeer& p) {
         p.openAt(0);
         // The code is given as a string, so the status too must be read in either style.
         p.send(R"({"type":"auth","status":{"code":"12","message":"no"}})", 5);
       },
       remoteAppsEnd::notAllowed},
      {"a close frame after the approval",
       [](remoteAppsSession& s, ScriptedPeer& p) {
         p.openAt(0);
         p.send(kAnswer, 5);
         std::string wire;
         ws::writeFrame(wire, ws::opcode::close, ws::closePayload(1001, ""), nullptr);
         s.feed(wire.data(), wire.size(), 6);
       },
       remoteAppsEnd::lost},
      {"no handshake answer in 5 s",
       [](remoteAppsSession& s, ScriptedPeer&) { s.tick(kHandshakeLimitMs); },
       remoteAppsEnd::notRemoteApps},
      {"an HTTP answer",
       [](remoteAppsSession& s, ScriptedPeer&) {
         const std::string http = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
         s.feed(http.data(), http.size(), 1);
       },
       remoteAppsEnd::notRemoteApps},
      {"a frame that breaks the protocol after the approval",
       [](remoteAppsSession& s, ScriptedPeer& p) {
         p.openAt(0);
         p.send(kAnswer, 5);
         // A final text frame (81) with the mask bit and length 1 (81), four mask bytes and one
         // byte of payload. It is well formed but masked, which a server must not do. The length 7
         // is given so that the bytes are not taken as a C string.
         const std::string masked("\x81\x81\x01\x02\x03\x04\x05", 7);
         s.feed(masked.data(), masked.size(), 6);
       },
       remoteAppsEnd::fault},
  };
  for (const auto& c : cases) {
    remoteAppsSession session("stored-key", "1.09");
    session.start(5899, 0);
    ScriptedPeer peer(session);
    c.play(session, peer);
    EXPECT_EQ(session.phase(), remoteAppsPhase::ended) << c.name;
    EXPECT_EQ(session.endReason(), c.end) << c.name;
    // The text about the end may be shown or logged, so the stored key must not turn up in it.
    EXPECT_EQ(session.problem().find("stored-key"), std::string::npos) << c.name;
  }
}

TEST(RemoteAppsSession, AQuietConnectionIsPingedAndLostWhenNothingAnswers) {
  remoteAppsSession session("", "1.09");
  session.start(5899, 0);
  ScriptedPeer peer(session);
  peer.openAt(0);
  peer.send(kAnswer, 100);
  // Throws away the auth message, so the checks below see only pings.
  peer.received();
  // The last thing heard was the answer at 100, so the quiet time ends at 100 + kQuietPingMs and
  // not a millisecond before.
  session.tick(100 + kQuietPingMs - 1);
  EXPECT_TRUE(peer.received().empty());
  session.tick(100 + kQuietPingMs);
  EXPECT_EQ(peer.received(), std::vector<std::string>{"ping"});
  // Anything heard counts as an answer.
  std::string pong;
  ws::writeFrame(pong, ws::opcode::pong, "murmurel", nullptr);
  session.feed(pong.data(), pong.size(), 100 + kQuietPingMs + 5);
  // The pong came 5 ms after the ping and restarted the quiet time, so the next ping falls due at
  // 100 + 2 * kQuietPingMs + 5. One millisecond earlier the session must still stand.
  session.tick(100 + 2 * kQuietPingMs + 4);
  EXPECT_EQ(session.phase(), remoteAppsPhase::approved);
  session.tick(100 + 2 * kQuietPingMs + 5);
  EXPECT_EQ(peer.received(), std::vector<std::string>{"ping"});
  // This second ping stays unanswered for another full kQuietPingMs, and the connection counts as
  // lost.
  session.tick(100 + 3 * kQuietPingMs + 5);
  EXPECT_EQ(session.endReason(), remoteAppsEnd::lost);
}

TEST(RemoteAppsSession, ButtonsPressAndReleaseAndTheHintComesAfterTwoSeconds) {
  remoteAppsSession session("", "1.09");
  session.start(5899, 0);
  ScriptedPeer peer(session);
  peer.openAt(0);
  // Before the approval a press goes nowhere.
  session.pressButton(remoteButton::mic, 1);
  // Takes away the auth message, so the empty result after the approval shows that the early press
  // was dropped and not kept for later.
  peer.received();
  peer.send(R"({"type":"auth","status":{"code":0},"payload":{"connections":[{"id":1,"clientId":"5",
      "status":4,"clientInfos":[{"id":5,"channelId":1,"properties":{"nickname":"me"}}]}]}})", 2);
  EXPECT_TRUE(peer.received().empty());
  session.pressButton(remoteButton::mic, 1000);
  auto sent = peer.received();
  // One press gives two messages at once, state true and then false, so the button is not left
  // held down.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].substr(5), R"({"payload":{"button":"Murmurel.ToggleMic","state":true},"type":"buttonPress"})");
  EXPECT_EQ(sent[1].substr(5), R"({"payload":{"button":"Murmurel.ToggleMic","state":false},"type":"buttonPress"})");
  session.tick(1000 + kButtonHintAfterMs - 1);
  // The serial rises by one for a new notice, so a reader can tell a fresh hint from one it has
  // seen. The hint is due 2 s after the press, on the exact millisecond.
  EXPECT_EQ(session.noticeSerial(), 0u);
  session.tick(1000 + kButtonHintAfterMs);
  EXPECT_EQ(session.noticeSerial(), 1u);
  EXPECT_NE(session.notice().find("Murmurel.ToggleMic"), std::string::npos);
  // Once it works, no hint for it again in this session.
  session.pressButton(remoteButton::mic, 5000);
  // The mute changes 100 ms after the press, which is taken as proof that the mic button has an
  // effect.
  peer.send(R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"inputMuted","oldValue":false,"newValue":true}})", 5100);
  EXPECT_TRUE(session.buttonWorks(remoteButton::mic));
  session.pressButton(remoteButton::mic, 6000);
  session.tick(9000);
  // At 9000 the press of 6000 is 3000 ms old and had no effect, but the button is known to work,
  // so no second hint comes.
  EXPECT_EQ(session.noticeSerial(), 1u);
  // The proof is kept for each button apart: the mic says nothing about the speaker.
  EXPECT_FALSE(session.buttonWorks(remoteButton::speaker));
}

}  // namespace

}  // namespace Murmurel::test

namespace Murmurel::test {

namespace {

// The answer is read whatever its size; a message after it is joined only
// up to the limit, and one past it ends the session with close 1009.
TEST(RemoteAppsSession, TheAnswerHasNoSizeLimitAndLaterMessagesHaveOne) {
  // Small limits, so that a message past them stays cheap to build.
  ws::frameLimits limits{1024, 4096};
  remoteAppsSession session("", "1.09", limits);
  ASSERT_TRUE(session.start(5899, 0));
  ScriptedPeer peer(session);
  peer.openAt(10);
  peer.received();
  std::string clients;
  for (int id = 1; id <= 500; ++id) {
    clients += (id > 1 ? "," : "") + std::string(R"({"channelId":1,"id":)") + std::to_string(id) +
               R"(,"properties":{"nickname":"Someone with a long name )" + std::to_string(id) + R"("}})";
  }
  // This answer has no status member and still counts as an approval. Its 500 clients of some 80
  // bytes come to about 40000 bytes.
  const std::string answer = R"({"payload":{"apiKey":"k","connections":[{"clientId":1,"clientInfos":[)" +
                             clients + R"(],"id":1,"status":4}],"currentConnectionId":1},"type":"auth"})";
  // Guards the test itself: if the answer were not far past the limit, its acceptance would prove
  // nothing.
  ASSERT_GT(answer.size(), 8 * limits.maxMessage);
  peer.send(answer, 20);
  ASSERT_EQ(session.phase(), remoteAppsPhase::approved);
  ASSERT_NE(session.model().shownTab(), nullptr);
  EXPECT_EQ(session.model().shownTab()->clients.size(), 500u);
  // Within the limit, in three frames: taken.
  const std::string rename =
      R"({"type":"serverPropertiesUpdated","payload":{"connectionId":1,"properties":{"name":")" +
      std::string(200, 'n') + R"("}}})";
  std::string wire;
  // The last argument tells whether a frame ends the message. The text is cut at 50 and 150, the
  // later pieces go as continuation frames, and the session may act only after the third.
  ws::writeFrame(wire, ws::opcode::text, rename.substr(0, 50), nullptr, false);
  ws::writeFrame(wire, ws::opcode::continuation, rename.substr(50, 100), nullptr, false);
  ws::writeFrame(wire, ws::opcode::continuation, rename.substr(150), nullptr, true);
  session.feed(wire.data(), wire.size(), 30);
  EXPECT_EQ(session.model().shownTab()->serverName, std::string(200, 'n'));
  // Past it: a fault, and a close with 1009.
  peer.send(R"({"type":"textMessage","payload":{"message":")" + std::string(5000, 'x') + R"("}})", 40);
  EXPECT_EQ(session.phase(), remoteAppsPhase::ended);
  EXPECT_EQ(session.endReason(), remoteAppsEnd::fault);
  std::vector<std::string> sent = peer.received();
  ASSERT_FALSE(sent.empty());
  // The close must be the last frame queued, since nothing may follow it.
  EXPECT_EQ(sent.back(), "close");
}

}  // namespace

}  // namespace Murmurel::test
