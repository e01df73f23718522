// The frame reader and writer: the protocol's own examples, messages in
// pieces, every byte split, and the bounds a hostile peer meets.
#include "websocket/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using ws::frameEvent;
using ws::frameReader;
using ws::frameRole;
using ws::opcode;
using kind = frameEvent::kind;

// Takes ints so that values above 0x7F can be listed without a narrowing error; each is cast to
// char, and a 0 is kept as an ordinary byte.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Applied by position modulo 4: 'H' 0x48 ^ 0x37 = 0x7f, and the fifth byte 'o' 0x6f starts over
// with 0x37 and gives 0x58.
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

// Holds its own copy of the payload, because the reader reuses its buffers on the next call to
// next().
struct seen {
  kind what;
  std::string payload;
  uint16_t code;
};

// Drains the reader until it has no complete event left. This ends after a failure or a close as
// well, since next() then returns none.
std::vector<seen> readAll(frameReader& reader) {
  std::vector<seen> out;
  for (frameEvent e = reader.next(); e.what != kind::none; e = reader.next()) {
    out.push_back({e.what, std::string(e.payload), e.code});
  }
  return out;
}

// The role is that of the reading side: a server expects masked frames, a client unmasked ones.
std::vector<seen> readWhole(frameRole role, const std::string& wire, ws::frameLimits limits = {}) {
  frameReader reader(role, limits);
  reader.feed(wire.data(), wire.size());
  return readAll(reader);
}

TEST(WebSocketFrames, ProtocolExamplesEncodeAsPublished) {
  std::string out;
  ws::writeFrame(out, opcode::text, "Hello", nullptr);
  EXPECT_EQ(out, bytes({0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}));
  out.clear();
  ws::writeFrame(out, opcode::text, "Hello", kMask);
  EXPECT_EQ(out, bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
  out.clear();
  // The false leaves the final bit clear, so the first byte is 0x01; the continuation that ends
  // the message has opcode 0 and the final bit, 0x80.
  ws::writeFrame(out, opcode::text, "Hel", nullptr, false);
  ws::writeFrame(out, opcode::continuation, "lo", nullptr);
  EXPECT_EQ(out, bytes({0x01, 0x03, 0x48, 0x65, 0x6c, 0x80, 0x02, 0x6c, 0x6f}));
  out.clear();
  ws::writeFrame(out, opcode::pong, "Hello", kMask);
  EXPECT_EQ(out, bytes({0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
  out.clear();
  // 256 needs the 16-bit length form, and its bytes 01 00 show that the high byte goes first.
  ws::writeFrame(out, opcode::binary, std::string(256, 'x'), nullptr);
  EXPECT_EQ(out.substr(0, 4), bytes({0x82, 0x7E, 0x01, 0x00}));
  EXPECT_EQ(out.size(), 4u + 256u);
  out.clear();
  // 65536 is the first length that no longer fits 16 bits, so marker 0x7F and eight length bytes
  // follow.
  ws::writeFrame(out, opcode::binary, std::string(65536, 'x'), nullptr);
  EXPECT_EQ(out.substr(0, 10), bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(WebSocketFrames, ProtocolExamplesDecode) {
  auto masked = readWhole(frameRole::server,
                          bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
  ASSERT_EQ(masked.size(), 1u);
  EXPECT_EQ(masked[0].what, kind::text);
  EXPECT_EQ(masked[0].payload, "Hello");

  // A ping between the two pieces of a message comes out first.
  std::string wire = bytes({0x01, 0x03, 0x48, 0x65, 0x6c});
  ws::writeFrame(wire, opcode::ping, "p", nullptr);
  wire += bytes({0x80, 0x02, 0x6c, 0x6f});
  // The first piece yields no event of its own, so two events come from three frames.
  auto pieces = readWhole(frameRole::client, wire);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].what, kind::ping);
  EXPECT_EQ(pieces[0].payload, "p");
  EXPECT_EQ(pieces[1].what, kind::text);
  EXPECT_EQ(pieces[1].payload, "Hello");
}

TEST(WebSocketFrames, SplitAtEveryByteReadsTheSame) {
  std::string wire;
  ws::writeFrame(wire, opcode::text, "{\"type\":\"auth\"}", nullptr);
  ws::writeFrame(wire, opcode::text, std::string(300, 'a'), nullptr, false);
  ws::writeFrame(wire, opcode::continuation, std::string(70000, 'b'), nullptr);
  // An empty ping is still an event, unlike an empty piece in the middle of a message.
  ws::writeFrame(wire, opcode::ping, "", nullptr);
  ws::writeFrame(wire, opcode::close, ws::closePayload(1000, "bye"), nullptr);
  const auto whole = readWhole(frameRole::client, wire);
  // Five frames give four events, as the 300 and 70000 bytes join into one message of 70300.
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[1].payload.size(), 70300u);
  EXPECT_EQ(whole[3].what, kind::close);
  EXPECT_EQ(whole[3].code, 1000);
  EXPECT_EQ(whole[3].payload, "bye");
  // Cuts at each of the first 40 bytes, which covers the whole first frame (2 + 15 bytes) and the
  // 4-byte header of the second, then goes on in steps of 997 to keep the run short.
  for (size_t cut = 1; cut < wire.size(); cut += cut < 40 ? 1 : 997) {
    frameReader reader(frameRole::client);
    reader.feed(wire.data(), cut);
    // Reading between the two feeds is what tests the split: the reader has to stop on an
    // unfinished frame and take it up again without losing or repeating bytes.
    auto got = readAll(reader);
    reader.feed(wire.data() + cut, wire.size() - cut);
    for (auto& e : readAll(reader)) got.push_back(e);
    ASSERT_EQ(got.size(), whole.size()) << cut;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].what, whole[i].what) << cut;
      EXPECT_EQ(got[i].payload, whole[i].payload) << cut;
    }
  }
}

TEST(WebSocketFrames, HostileFramesFailWithTheirCode) {
  // The second byte 0x7E says that a 16-bit length follows, here 0x007E = 126, one more than a
  // control frame may carry.
  std::string tooLong = bytes({0x81, 0x7E, 0x00, 0x7E});
  tooLong += std::string(126, 'x');
  std::string longPing = bytes({0x89, 0x7E, 0x00, 0x7E}) + std::string(126, 'x');
  struct {
    const char* name;
    frameRole role;
    std::string wire;
    uint16_t code;
  } const cases[] = {
      {"reserved bit", frameRole::client, bytes({0xC1, 0x00}), 1002},
      {"unknown opcode", frameRole::client, bytes({0x83, 0x00}), 1002},
      {"masked from a server", frameRole::client, bytes({0x81, 0x80, 1, 2, 3, 4}), 1002},
      {"unmasked from a client", frameRole::server, bytes({0x81, 0x00}), 1002},
      {"fragmented ping", frameRole::client, bytes({0x09, 0x00}), 1002},
      {"ping of 126 bytes", frameRole::client, longPing, 1002},
      {"continuation first", frameRole::client, bytes({0x80, 0x00}), 1002},
      {"text inside a text", frameRole::client, bytes({0x01, 0x00, 0x81, 0x00}), 1002},
      {"length 2^63", frameRole::client, bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}), 1002},
      {"length 2^63-1", frameRole::client,
       bytes({0x82, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 1009},
      {"100 MB announced", frameRole::client, bytes({0x81, 0x7F, 0, 0, 0, 0, 0x05, 0xF5, 0xE1, 0x00}),
       1009},
      {"close of one byte", frameRole::client, bytes({0x88, 0x01, 0x03}), 1002},
      {"close code 1005 on the wire", frameRole::client, bytes({0x88, 0x02, 0x03, 0xED}), 1002},
      {"close code 999", frameRole::client, bytes({0x88, 0x02, 0x03, 0xE7}), 1002},
      {"text not UTF-8", frameRole::client, bytes({0x81, 0x02, 0xC3, 0x28}), 1007},
      {"surrogate in text", frameRole::client, bytes({0x81, 0x03, 0xED, 0xA0, 0x80}), 1007},
  };
  for (const auto& c : cases) {
    ws::frameLimits limits;
    auto got = readWhole(c.role, c.wire, limits);
    ASSERT_FALSE(got.empty()) << c.name;
    // The failure has to be the last event, because failing discards the remaining input.
    EXPECT_EQ(got.back().what, kind::failure) << c.name;
    EXPECT_EQ(got.back().code, c.code) << c.name;
  }
  // A frame over the limit fails from its header alone: nothing is waited for.
  ws::frameLimits small{100, 100};
  // Only the four header bytes are fed. They announce 126 bytes against a limit of 100, so a
  // reader that waited for the payload would return no event here.
  auto got = readWhole(frameRole::client, tooLong.substr(0, 4), small);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 1009);
}

TEST(WebSocketFrames, MessageLimitCountsEveryPiece) {
  // At most 100 bytes a frame and 250 a message. Each frame below stays within the first limit, so
  // only the sum can fail.
  ws::frameLimits limits{100, 250};
  std::string wire;
  for (int i = 0; i < 2; ++i) {
    ws::writeFrame(wire, i == 0 ? opcode::text : opcode::continuation, std::string(100, 'a'),
                   nullptr, false);
  }
  frameReader reader(frameRole::client, limits);
  reader.feed(wire.data(), wire.size());
  // Neither frame has the final bit, so 200 bytes are held and nothing is reported yet.
  EXPECT_TRUE(readAll(reader).empty());
  std::string third;
  // 200 + 51 = 251, one byte over the message limit; 50 bytes would still have fitted.
  ws::writeFrame(third, opcode::continuation, std::string(51, 'a'), nullptr);
  reader.feed(third.data(), third.size());
  auto got = readAll(reader);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, 1009);
  EXPECT_TRUE(reader.failed());
  // Nothing more comes out of a failed reader, whatever it is fed.
  std::string hello;
  ws::writeFrame(hello, opcode::text, "hi", nullptr);
  reader.feed(hello.data(), hello.size());
  EXPECT_TRUE(readAll(reader).empty());
}

TEST(WebSocketFrames, ControlFramePayloadStaysWithinOneFrame) {
  // 123 bytes of reason fit; a longer reason is cut at a character start.
  std::string reason(122, 'x');
  reason += "\xC3\xA9";  // 124 bytes, the last character would be split
  std::string payload = ws::closePayload(1000, reason);
  // Two bytes of close code and the 122 x; the two-byte character is left out whole.
  EXPECT_EQ(payload.size(), 2u + 122u);
  EXPECT_TRUE(ws::isUtf8(payload.substr(2)));
}

}  // namespace

}  // namespace Murmurel::test

namespace Murmurel::test {

namespace {

// In pieces: whatever the frames and however the bytes come, the pieces
// join to the messages sent, each message's last piece says so, and text
// that is not UTF-8 fails even when a character is split between pieces.
TEST(WebSocketFrames, InPiecesAMessageOfAnySizeComesAsItsBytesDo) {
  const std::string big(20000, 'x');
  const std::string text = "gr\xC3\xBC\xC3\x9F " + big + " \xE2\x82\xAC";  // split chars below
  std::string wire;
  // Ends after "gr" and 0xC3, so the first byte of the character is in this frame and its second
  // byte in the next, with a ping in between.
  ws::writeFrame(wire, opcode::text, text.substr(0, 3), kMask, false);  // cuts the first char
  ws::writeFrame(wire, opcode::ping, "p", kMask);
  // Takes all but the first three and the last two bytes, so it ends with 0xE2, and the final
  // frame brings the 0x82 0xAC that completes the character.
  ws::writeFrame(wire, opcode::continuation, text.substr(3, text.size() - 5), kMask, false);
  // An empty frame that does not end the message gives no event and must not disturb the character
  // left open by the frame before.
  ws::writeFrame(wire, opcode::continuation, "", kMask, false);
  ws::writeFrame(wire, opcode::continuation, text.substr(text.size() - 2), kMask, true);
  ws::writeFrame(wire, opcode::text, "", kMask);
  ws::writeFrame(wire, opcode::text, "{}", kMask);
  // The third field turns on pieces. The 20006-byte frame then passes although both limits are
  // 100, as they are not applied to data frames in this mode.
  ws::frameLimits limits{100, 100, true};  // the sizes are the owner's to bound
  // One byte at a time splits the headers and mask keys too; 7 is no multiple of 4, so pieces
  // begin at changing places in the mask.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, wire.size()}) {
    frameReader reader(frameRole::server, limits);
    // Starts with one open slot, and each last piece opens another, so three messages leave four
    // entries with the last one empty.
    std::vector<std::string> messages(1);
    int pings = 0;
    for (size_t at = 0; at < wire.size(); at += chunk) {
      reader.feed(wire.data() + at, std::min(chunk, wire.size() - at));
      for (frameEvent e = reader.next(); e.what != kind::none; e = reader.next()) {
        ASSERT_NE(e.what, kind::failure) << e.reason << " chunk " << chunk;
        if (e.what == kind::ping) ++pings;
        if (e.what != kind::text) continue;
        messages.back() += e.payload;
        if (e.last) messages.emplace_back();
      }
    }
    EXPECT_EQ(pings, 1);
    ASSERT_EQ(messages.size(), 4u) << "chunk " << chunk;
    EXPECT_EQ(messages[0], text);
    EXPECT_EQ(messages[1], "");
    EXPECT_EQ(messages[2], "{}");
  }
  struct {
    const char* name;
    std::string payload;
  } const bad[] = {
      {"a character cut at the message's end", "ok\xC3"},
      {"a stray continuation byte", "a\x80z"},
      {"an overlong form", "\xE0\x80\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
  };
  for (const auto& c : bad) {
    std::string frames;
    // The first byte goes in a frame of its own, so the 0xE0 and 0xED sequences are broken across
    // two frames and only a check that keeps its state can judge them.
    ws::writeFrame(frames, opcode::text, c.payload.substr(0, 1), kMask, false);
    ws::writeFrame(frames, opcode::continuation, c.payload.substr(1), kMask, true);
    frameReader reader(frameRole::server, limits);
    reader.feed(frames.data(), frames.size());
    bool failed = false;
    // Text that was valid so far may be handed out before the failure, such as the "o" of the
    // first case, so the loop looks through all events.
    for (frameEvent e = reader.next(); e.what != kind::none; e = reader.next()) {
      if (e.what == kind::failure) {
        failed = true;
        EXPECT_EQ(e.code, ws::kCloseInvalidData) << c.name;
      }
    }
    EXPECT_TRUE(failed) << c.name;
  }
}

}  // namespace

}  // namespace Murmurel::test
