// A whole Remote Apps session on any input: the handshake answered (with
// the right accept, or bytes of the input), then the input read as steps:
// a message of the input's bytes, a snapshot or event made from a template
// with the input's numbers, raw bytes, a ping, a close, time passing, a
// button press, the socket ending. Checked after every step: the phase
// moves only forward, everything the session sends is a masked client
// frame a server reads without fault, the stored key never shows in a
// text it gives out, and the model keeps its bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "teamspeak/clients/ts5/remote_apps_session.h"
#include "websocket/frames.h"
#include "websocket/handshake.h"

namespace {

using namespace Murmurel;

// The stored key when setup bit 0 is set, and the key an auth answer carries when its first number
// is odd; mentionsKey looks for exactly this text.
const std::string kKey = "6f1c2d3e-4a5b-4c6d-8e9f-a0b1c2d3e4f5";

// Reads the input front to back and never past its end: at stays at or below size, since both
// readers move it only over bytes that exist.
struct reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  // Gives 0 once the input is used up, so a step cut short by the end still runs, with zeros for
  // its missing numbers.
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string bytes(size_t n) {
    n = std::min(n, size - std::min(at, size));
    std::string out(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return out;
  }
};

// Frames made here play the server's side, and WebSocket servers send theirs unmasked.
std::string frame(Murmurel::ws::opcode kind, const std::string& payload, bool final = true) {
  std::string out;
  Murmurel::ws::writeFrame(out, kind, payload, nullptr, final);
  return out;
}

// The same id is written as a JSON number in some templates and as a string in others, so both
// forms reach the session.
std::string event(uint8_t pick, uint8_t a, uint8_t b) {
  // Ids stay within 0 to 7 so that separate events often name the same client: 5 and 13 both give
  // "5".
  const std::string n = std::to_string(a % 8), m = std::to_string(b % 8);
  switch (pick % 9) {
    case 0:
      // One number picks both key and client id: 3 gives kKey with client 3, 4 gives "other" with
      // client 4.
      return R"({"type":"auth","status":{"code":)" + std::to_string(b % 2) +
             R"(},"payload":{"apiKey":")" + (a % 2 ? kKey : std::string("other")) +
             R"(","connections":[{"id":1,"clientId":)" + n + R"(,"status":4,"clientInfos":[{"id":)" + n +
             R"(,"channelId":1,"properties":{"nickname":"me"}}]}]}})";
    case 1:
      return R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"inputMuted","newValue":)" +
             std::string(a % 2 ? "true" : "0") + "}}";
    case 2:
      return R"({"type":"clientMoved","payload":{"connectionId":"1","clientId":")" + n +
             R"(","oldChannelId":0,"newChannelId":)" + m + R"(,"properties":{"nickname":"p)" + n + R"("}}})";
    case 3:
      return R"({"type":"talkStatusChanged","payload":{"connectionId":1,"clientId":)" + n +
             R"(,"status":)" + std::to_string(b % 2) + "}}";
    case 4:
      return R"({"type":"connectStatusChanged","payload":{"connectionId":)" + n + R"(,"status":)" +
             std::to_string(b % 5) + R"(,"info":{"clientId":)" + m + "}}}";
    case 5:
      return R"({"type":"clientSelfPropertyUpdated","payload":{"connectionId":1,"flag":"outputMuted","newValue":1}})";
    case 6:
      return R"({"type":"channels","payload":{"connectionId":1,"info":{"rootChannels":[{"id":)" + m + "}]}}}";
    case 7:
      return R"({"type":"whatever","payload":{}})";
    default:
      return R"({"type":"clientPropertiesUpdated","payload":{"connectionId":1,"clientId":)" + n +
             R"(,"properties":{"inputHardware":)" + std::string(b % 2 ? "true" : "false") + "}}}";
  }
}

bool mentionsKey(const std::string& text) { return text.find(kKey) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reader in{data, size};
  uint8_t setup = in.byte();
  remoteAppsSession session((setup & 1) != 0 ? kKey : std::string(), "fuzz");
  uint32_t now = 1000;
  FUZZ_CHECK(session.start(5899, now), "start failed");
  std::string request = session.outgoing();
  // The HTTP request must be gone before the loop, where everything outgoing is read as WebSocket
  // frames.
  session.outgoing().clear();
  const std::string marker = "Sec-WebSocket-Key: ";
  size_t at = request.find(marker);
  FUZZ_CHECK(at != std::string::npos, "no key in the request");
  // The handshake key is 16 bytes in Base64, which is always 24 characters.
  std::string wsKey = request.substr(at + marker.size(), 24);
  std::string answer = (setup & 2) != 0 ? in.bytes(in.byte()) : ws::serverAnswer(wsKey);
  session.feed(answer.data(), answer.size(), now);

  // Kept across all steps, so a frame begun in one step's output could be completed by a later
  // one's.
  ws::frameReader server(ws::frameRole::server, {1 << 20, 1 << 20});
  int lastPhase = static_cast<int>(session.phase());
  for (int steps = 0; !in.empty() && steps < 200; ++steps) {
    // The remainder by 10 picks the step and the top bit asks for split delivery: 130 (0x82) is a
    // text message fed in two halves.
    uint8_t op = in.byte();
    std::string bytes;
    switch (op % 10) {
      case 0:
        bytes = frame(ws::opcode::text, in.bytes(in.byte()));
        break;
      case 1:
      case 2:
      case 3: {
        // Read in separate declarators, which run left to right; as call arguments their order
        // would be up to the compiler, and one input could replay differently.
        uint8_t pick = in.byte(), a = in.byte(), b = in.byte();
        bytes = frame(ws::opcode::text, event(pick, a, b));
        break;
      }
      case 4:
        bytes = in.bytes(in.byte());
        break;
      case 5:
        // Control frames may carry at most 125 bytes.
        bytes = frame(ws::opcode::ping, in.bytes(in.byte() % 126));
        break;
      case 6:
        // Close codes 1000 to 1011, among them some that must not appear on the wire.
        bytes = frame(ws::opcode::close, ws::closePayload(static_cast<uint16_t>(1000 + in.byte() % 12), ""));
        break;
      case 7:
        // Moves the clock by 0 to 25500, never back.
        now += 100u * in.byte();
        session.tick(now);
        break;
      case 8:
        session.pressButton((in.byte() & 1) != 0 ? remoteButton::mic : remoteButton::speaker, now);
        break;
      default:
        // Bytes divisible by 8 end the socket; the loop goes on, so later steps also reach a
        // session whose socket has ended.
        if (in.byte() % 8 == 0) session.socketClosed(now);
        break;
    }
    // A message in two pieces now and then.
    if (!bytes.empty() && (op & 0x80) != 0 && bytes.size() > 2) {
      // The cut may fall inside the frame header: 7 bytes go as 3 and 4.
      session.feed(bytes.data(), bytes.size() / 2, now);
      session.feed(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2, now);
    } else if (!bytes.empty()) {
      session.feed(bytes.data(), bytes.size(), now);
    }
    int phase = static_cast<int>(session.phase());
    // Compares enumerator values, so the phases must stay declared in the order a session passes
    // through them.
    FUZZ_CHECK(phase >= lastPhase, "the phase went back");
    lastPhase = phase;
    FUZZ_CHECK(!mentionsKey(session.problem()) && !mentionsKey(session.notice()), "the key in a text");
    server.feed(session.outgoing().data(), session.outgoing().size());
    session.outgoing().clear();
    // One step can send several frames, so the reader is drained until it has none left.
    for (ws::frameEvent e = server.next(); e.what != ws::frameEvent::kind::none; e = server.next()) {
      FUZZ_CHECK(e.what != ws::frameEvent::kind::failure, e.reason);
    }
    FUZZ_CHECK(session.model().tabs().size() <= kMaxRemoteTabs, "too many tabs");
  }
  return 0;
}
