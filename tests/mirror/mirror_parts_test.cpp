// The mirror's parts without sockets: the mailbox that pairs a pass's
// state with its frame, the connection's clock, and the answer function
// from request bytes to answer bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirror/mirror_answer.h"
#include "mirror/mirror_connection.h"
#include "mirror/mirror_mailbox.h"
#include "mirror/page_assets.h"

namespace Murmurel::test {

namespace {

// Tests the mirror's parts from a drawn pass to the bytes a browser gets, with time passed in as
// plain numbers and requests as plain strings. The mailbox tests stage a state, commit it with a
// frame and copy out the newest snapshot; presses travel the other way, in by press and out by
// readSoftButtons. The connection tests take a connection through received, respond, sentBytes and
// tick, where a later step builds on the phase the earlier one left. The answer tests share
// answerBytes, which parses and answers a request for a fixed identity, and the page tests search
// the built texts.
LcdScreenBitmap frameWithPixel(int x) {
  LcdScreenBitmap frame;
  frame.pixels[x] = 255;
  return frame;
}

class countingWaker : public Murmurel::mirrorMailbox::waker {
 public:
  void wake() override { ++wakes; }
  int wakes = 0;
};

// The snapshot holds three counters: pass goes up with each commit, while statePass and framePass
// keep the number of the pass that last changed that half. The three commits here end at framePass
// 2 and statePass 3.
TEST(MirrorMailbox, AStateGoesOutWithTheFrameOfItsOwnPass) {
  Murmurel::mirrorMailbox mailbox;
  Murmurel::mirrorSnapshot seen;
  Murmurel::mirrorState state;
  state.lines[0] = u"pass 1";
  mailbox.stageState(state);
  mailbox.copyNewest(seen);
  EXPECT_EQ(seen.pass, 0u);
  EXPECT_EQ(seen.state.lines[0], u"");  // staged, not drawn: not yet seen

  mailbox.commitPass(frameWithPixel(1), 128);
  mailbox.copyNewest(seen);
  EXPECT_EQ(seen.pass, 1u);
  EXPECT_EQ(seen.state.lines[0], u"pass 1");
  EXPECT_EQ(seen.statePass, 1u);
  EXPECT_EQ(seen.framePass, 1u);

  // A pass that stages nothing keeps the state of the pass before.
  mailbox.commitPass(frameWithPixel(2), 128);
  mailbox.copyNewest(seen);
  EXPECT_EQ(seen.pass, 2u);
  EXPECT_EQ(seen.framePass, 2u);
  EXPECT_EQ(seen.state.lines[0], u"pass 1");
  EXPECT_EQ(seen.statePass, 1u);

  state.lines[0] = u"pass 3";
  mailbox.stageState(state);
  // The frame equals the one of pass 2, so framePass must stay at 2 although this is the third
  // commit. The comparison is by content, since the frame is a new object.
  mailbox.commitPass(frameWithPixel(2), 128);  // same frame, new state
  mailbox.copyNewest(seen);
  EXPECT_EQ(seen.framePass, 2u);
  EXPECT_EQ(seen.statePass, 3u);
  EXPECT_EQ(seen.state.lines[0], u"pass 3");
}

TEST(MirrorMailbox, OnlyAChangeWakesAndOnlyWhileWatched) {
  Murmurel::mirrorMailbox mailbox;
  countingWaker waker;
  mailbox.setWaker(&waker);
  Murmurel::mirrorState state;
  // This commit also leaves a frame and a priority of 128 behind, so the steady passes below
  // differ from it by their staged state alone.
  mailbox.commitPass(frameWithPixel(1), 128);  // unwatched: nobody woken
  EXPECT_EQ(waker.wakes, 0);
  mailbox.setWatching(true);
  for (int i = 0; i < 5; ++i) {  // steady passes
    mailbox.stageState(state);
    mailbox.commitPass(frameWithPixel(1), 128);
  }
  EXPECT_EQ(waker.wakes, 1);  // the first staged state was a change
  mailbox.commitPass(frameWithPixel(1), 0);  // priority alone
  mailbox.commitPass(frameWithPixel(3), 0);  // frame alone
  state.micMuted = true;
  mailbox.stageState(state);
  mailbox.commitPass(frameWithPixel(3), 0);  // state alone
  // One wake from the steady passes plus one each for priority, frame and state: 1 + 3 = 4.
  EXPECT_EQ(waker.wakes, 4);
}

// A press of button n shows as bit n in one read and is gone in the next. The limit of 2 counts
// per button: button 3 still gets in after button 0 is full.
TEST(MirrorMailbox, PressesAreBoundedAndReadDownThenUp) {
  Murmurel::mirrorMailbox mailbox(2);
  for (int i = 0; i < 5; ++i) mailbox.press(0);
  mailbox.press(3);
  mailbox.press(4);   // no such button
  mailbox.press(-1);
  std::vector<uint32_t> reads;
  for (int i = 0; i < 6; ++i) reads.push_back(mailbox.readSoftButtons());
  // The first read has buttons 0 and 3 down together, 1 + 8 = 9. After the release comes the
  // second press kept for button 0, and the zeros at the end show that its other three presses
  // were dropped. A press taken for button 4 would have shown as 16.
  EXPECT_EQ(reads, (std::vector<uint32_t>{9, 0, 1, 0, 0, 0}));
}

// The connection's time-outs, by ticks alone; the start is near the wrap
// of the 32-bit count, as after 49.7 days.
TEST(MirrorConnection, TimeOutsFollowTheTicks) {
  // 256 ticks before the wrap, so t0 + 5000 is the small number 4744. Elapsed time has to come
  // from unsigned subtraction; comparing the tick values themselves would go wrong here.
  const uint32_t t0 = 0xFFFFFF00u;
  Murmurel::connectionTimes times;  // 5000, 5000, 10000, 1000
  struct Case {
    const char* name;
    uint32_t elapsed;
    Murmurel::connectionPhase phase;
  };
  // A silent request.
  for (const Case& c : {Case{"reading at the limit", 5000, Murmurel::connectionPhase::reading},
                        Case{"reading past it", 5001, Murmurel::connectionPhase::done}}) {
    Murmurel::mirrorConnection connection(t0, times);
    connection.received("GET / HTTP/1.1\r\n", t0 + 10);
    // A limit is passed one tick after it is reached, so the wait is 5000 - 10 + 1 = 4991. The
    // bytes that came at t0 + 10 do not restart the request time, which would have given 5001.
    EXPECT_EQ(connection.msUntilDue(t0 + 10), 4991u) << c.name;
    connection.tick(t0 + c.elapsed);
    EXPECT_EQ(connection.phase(), c.phase) << c.name;
  }

  // An answer that leaves at once, then the linger.
  Murmurel::mirrorConnection answered(t0, times);
  // True means that the request is ready to be answered, here because the blank line has ended the
  // head.
  ASSERT_TRUE(answered.received("GET / HTTP/1.1\r\nHost: a\r\n\r\n", t0));
  answered.output() = "HTTP/1.1 200 OK\r\n\r\n";
  answered.respond(false, t0);
  answered.sentBytes(answered.unsent().size(), t0 + 1);
  // With everything sent the next step is due at once, and it is the tick that takes it. The
  // connection touches no socket: tick returns what the caller has to do to it.
  EXPECT_EQ(answered.msUntilDue(t0 + 1), 0u);
  EXPECT_EQ(answered.tick(t0 + 1), Murmurel::mirrorConnection::due::shutdownSend);
  EXPECT_EQ(answered.phase(), Murmurel::connectionPhase::lingering);
  // The linger counts from the shutdown at t0 + 1, so at t0 + 1001 exactly 1000 have gone by and
  // the limit is not yet passed.
  EXPECT_EQ(answered.tick(t0 + 1001), Murmurel::mirrorConnection::due::nothing);
  EXPECT_EQ(answered.tick(t0 + 1002), Murmurel::mirrorConnection::due::close);

  // A stream: quiet for the keep-alive time gets a comment; one that
  // takes nothing for the stall time is dropped.
  Murmurel::mirrorConnection stream(t0, times);
  ASSERT_TRUE(stream.received("GET /stream HTTP/1.1\r\nHost: a\r\n\r\n", t0));
  stream.respond(true, t0);
  EXPECT_TRUE(stream.readyForEvents());
  EXPECT_EQ(stream.msUntilDue(t0), 10001u);
  stream.tick(t0 + 10000);
  EXPECT_TRUE(stream.unsent().empty());
  stream.tick(t0 + 10001);
  EXPECT_EQ(stream.unsent(), ": still here\n\n");
  stream.sentBytes(3, t0 + 10002);  // part of it, then nothing more
  // Progress restarts the stall time: 5000 + 1 from t0 + 10002. Counted from t0 + 10001, when the
  // comment was queued, the stream would already be dropped at t0 + 15002, where it must still be
  // streaming.
  EXPECT_EQ(stream.msUntilDue(t0 + 10002), 5001u);
  stream.tick(t0 + 15002);
  EXPECT_EQ(stream.phase(), Murmurel::connectionPhase::streaming);
  stream.tick(t0 + 15003);
  EXPECT_EQ(stream.phase(), Murmurel::connectionPhase::done);
}

TEST(MirrorConnection, BytesPastTheLimitsAreNotKept) {
  Murmurel::mirrorConnection connection(0, {});
  // There is no blank line at the end, so this head never completes. The connection has to give up
  // on size alone, and received returns true so that a refusal can be sent without waiting for the
  // time-out.
  const std::string endless = "GET / HTTP/1.1\r\nX-Pad: " + std::string(20000, 'a');
  ASSERT_TRUE(connection.received(endless, 1));
  EXPECT_EQ(connection.parsed().status, Murmurel::httpParseStatus::headTooLarge);
}

struct AnswerCase {
  const char* name;
  std::string request;
  int status;
  const char* type;  // the Content-Type, or "" for none
};

// The identity and the snapshot are made anew for each call, so one case cannot affect the next.
// The token ab12, the port 43160 and the one allowed origin are repeated in the requests of the
// tests below and must change together with them.
std::string answerBytes(const std::string& request, Murmurel::mirrorAnswer& answer) {
  static const Murmurel::mirrorPage page = Murmurel::makeMirrorPage("ab12", "cd34");
  Murmurel::mirrorIdentity identity{43160, "ab12", "cd34", {"http://localhost:8080"}};
  Murmurel::mirrorSnapshot snapshot;
  std::string out;
  answer = Murmurel::answerRequest(Murmurel::parseHttpRequest(request), identity, page, snapshot,
                                   out);
  return out;
}

TEST(MirrorAnswer, EveryStatusFromTheRequestBytes) {
  const std::string host = "Host: 127.0.0.1:43160\r\n";
  // Forty header lines: Host, X-1 and X-2 to X-39. The long value of X-1 brings the size to 16 +
  // 23 + 16 + 64 + 270 + 2 = 391 bytes.
  std::string manyLines = "GET / HTTP/1.1\r\n" + host + "X-1: 123456789\r\n";
  for (int i = 2; i <= 39; ++i) manyLines += "X-" + std::to_string(i) + ": 1\r\n";
  manyLines += "\r\n";
  const AnswerCase cases[] = {
      {"page", "GET / HTTP/1.1\r\n" + host + "\r\n", 200, "text/html; charset=utf-8"},
      {"favicon", "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", 200, "image/x-icon"},
      {"state", "GET /state.json HTTP/1.1\r\n" + host + "\r\n", 200,
       "application/json; charset=utf-8"},
      {"stream", "GET /stream HTTP/1.1\r\n" + host + "\r\n", 200, "text/event-stream"},
      {"press", "POST /press/4 HTTP/1.1\r\n" + host + "X-Murmurel-Token: ab12\r\n\r\n", 204, ""},
      {"malformed", "GET / HTTP/1.1\n" + host + "\n", 400, "text/plain; charset=utf-8"},
      {"forty header lines in 391 bytes", manyLines, 431, "text/plain; charset=utf-8"},
      {"a long head", "GET / HTTP/1.1\r\n" + host + "X: " + std::string(5000, 'a') + "\r\n\r\n",
       431, "text/plain; charset=utf-8"},
      {"a large body", "POST /press/1 HTTP/1.1\r\n" + host + "Content-Length: 65\r\n\r\n", 413,
       "text/plain; charset=utf-8"},
      {"foreign Host", "GET / HTTP/1.1\r\nHost: evil.test:43160\r\n\r\n", 421,
       "text/plain; charset=utf-8"},
      {"press without the token", "POST /press/1 HTTP/1.1\r\n" + host + "\r\n", 403,
       "text/plain; charset=utf-8"},
      {"press by GET", "GET /press/1 HTTP/1.1\r\n" + host + "\r\n", 405, "text/plain; charset=utf-8"},
      {"unknown", "GET /x HTTP/1.1\r\n" + host + "\r\n", 404, "text/plain; charset=utf-8"},
  };
  // Shows that the 431 comes from the number of lines, as the head is small in bytes. The index is
  // that of the manyLines case, so a case put in before it shifts it.
  ASSERT_EQ(cases[6].request.size(), 391u);
  for (const AnswerCase& c : cases) {
    Murmurel::mirrorAnswer answer;
    const std::string bytes = answerBytes(c.request, answer);
    EXPECT_EQ(answer.status, c.status) << c.name;
    // rfind with position 0 looks at the very start only, which makes it a prefix test.
    EXPECT_EQ(bytes.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name;
    const bool typed = bytes.find("\r\nContent-Type: ") != std::string::npos;
    EXPECT_EQ(typed, *c.type != '\0') << c.name;
    if (*c.type != '\0') {
      EXPECT_NE(bytes.find(std::string("\r\nContent-Type: ") + c.type + "\r\n"), std::string::npos)
          << c.name;
    }
    EXPECT_NE(bytes.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(bytes.find("Access-Control-"), std::string::npos) << c.name;
    // The path counts buttons from 1 and the answer from 0, so /press/4 gives 3; -1 stands for no
    // press.
    EXPECT_EQ(answer.press, c.status == 204 ? 3 : -1) << c.name;
    // Making one side a std::string compares the text; two char pointers would compare addresses.
    EXPECT_EQ(answer.stream, c.type == std::string("text/event-stream")) << c.name;
  }
}

// An allowed origin is granted exactly itself, on the two feeds only; no
// answer ever grants a wildcard, credentials or a preflight.
TEST(MirrorAnswer, CorsPermissionOnlyForTheFeedsOfAnAllowedOrigin) {
  struct CorsCase {
    const char* name;
    std::string target, origin;
    int status;
    bool granted;
  };
  const CorsCase cases[] = {
      {"state", "GET /state.json", "http://localhost:8080", 200, true},
      {"stream", "GET /stream", "http://localhost:8080", 200, true},
      {"the page with its token", "GET /", "http://localhost:8080", 403, false},
      {"the script", "GET /mirror.js", "http://localhost:8080", 403, false},
      {"a press", "POST /press/1", "http://localhost:8080", 403, false},
      {"a preflight", "OPTIONS /state.json", "http://localhost:8080", 403, false},
      {"an unknown path", "GET /x", "http://localhost:8080", 403, false},
      {"another spelling of the host", "GET /state.json", "http://127.0.0.1:8080", 403, false},
      {"another port", "GET /state.json", "http://localhost:8081", 403, false},
      {"null", "GET /state.json", "null", 403, false},
      {"our own origin", "GET /state.json", "http://127.0.0.1:43160", 200, false},
  };
  for (const CorsCase& c : cases) {
    Murmurel::mirrorAnswer answer;
    const std::string bytes = answerBytes(c.target + " HTTP/1.1\r\nHost: 127.0.0.1:43160\r\n" +
                                              "X-Murmurel-Token: ab12\r\nOrigin: " + c.origin +
                                              "\r\n\r\n",
                                          answer);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.press, -1) << c.name;
    // Leaves the body out of the search. The 2 keeps the line end of the last header, without
    // which a grant in last place would not match.
    const std::string head = bytes.substr(0, bytes.find("\r\n\r\n") + 2);
    const bool granted = head.find("\r\nAccess-Control-Allow-Origin: " + c.origin + "\r\n") !=
                         std::string::npos;
    EXPECT_EQ(granted, c.granted) << c.name;
    size_t corsHeaders = 0;
    for (size_t at = head.find("Access-Control-"); at != std::string::npos;
         at = head.find("Access-Control-", at + 1)) {
      ++corsHeaders;
    }
    // Counts any header of the Access-Control family, so a second one beside the granted origin,
    // such as one for credentials, fails the case.
    EXPECT_EQ(corsHeaders, c.granted ? 1u : 0u) << c.name;
  }
}

TEST(MirrorPage, TheSharedFactsAreFilledIn) {
  const Murmurel::mirrorPage page = Murmurel::makeMirrorPage("0123abcd", "feed");
  // A placeholder that was not filled in would still show its opening braces.
  EXPECT_EQ(page.html.find("{{"), std::string::npos);
  for (const char* filled :
       {"content=\"0123abcd\"", "content=\"feed\"", "content=\"X-Murmurel-Token\"",
        "content=\"160\"", "content=\"43\"", "content=\"4\"", "content=\"2147483648\""}) {
    EXPECT_NE(page.html.find(filled), std::string::npos) << filled;
  }
  // The script takes the facts from the page, never its own copies.
  for (const char* copy : {"160", "43", "X-Murmurel-Token", "0x80000000"}) {
    // A plain substring search: an unrelated number in the script that contains 160 or 43, such as
    // 1430, fails it too.
    EXPECT_EQ(page.script.find(copy), std::string::npos) << copy;
  }
  // An icon file: reserved 0, type 1 (icon), at least one image.
  ASSERT_GE(page.favicon.size(), 6u);
  // The length is given because the text holds zero bytes; without it the string would end at the
  // first one and be empty.
  EXPECT_EQ(page.favicon.substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_NE(page.favicon[4], 0);
}

// The channel view has no buttons: neither its page nor its script holds
// the token or names its header, and names reach the page as text only.
TEST(MirrorPage, TheChannelViewCarriesNoTokenAndNoMarkupFromNames) {
  const Murmurel::mirrorPage page = Murmurel::makeMirrorPage("0123abcd", "feed");
  // Without this an empty page would pass the searches below, which look for what must be absent.
  ASSERT_FALSE(page.channelHtml.empty());
  for (const std::string* text : {&page.channelHtml, &page.channelScript, &page.channelStyle}) {
    // The search minds upper and lower case, so the header's name and the lower-case name used in
    // the main page are both listed.
    for (const char* secret : {"0123abcd", "X-Murmurel-Token", "murmurel-token", "{{"}) {
      EXPECT_EQ(text->find(secret), std::string::npos) << secret;
    }
  }
  for (const char* markup : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write"}) {
    EXPECT_EQ(page.channelScript.find(markup), std::string::npos) << markup;
  }
  // The positive half: the script does write text, and by the property that does not parse it as
  // markup.
  EXPECT_NE(page.channelScript.find("textContent"), std::string::npos);
}

}  // namespace

}  // namespace Murmurel::test
