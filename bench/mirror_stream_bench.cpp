// How long a changed frame takes from the LCD kit's hand-off to the browser
// mirror (OnFrame, as the pass's drawing calls it) until a browser's event
// stream holds the whole frame event: the applet's share of the time a
// join needs to reach the page (the browser's drawing comes after it).
// Real time, the mirror's thread waking and writing included; the stream's
// reader is the benchmark's own thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "lcdclient/LcdRecords.h"
#include "mirror/mirror_server.h"
#include "platform/socket.h"

namespace Murmurel::bench {

namespace {

constexpr char kFrameEvent[] = "event: frame\n";
constexpr int kWaitMs = 5000;

// Reads what the stream has until `stream` holds `count` whole frame
// events (each ends with a blank line). False when the stream ended or
// stayed silent for kWaitMs.
bool readFrames(platform::Socket& socket, std::string& stream, std::size_t& seen,
                std::size_t count) {
  char bytes[16 * 1024];
  for (;;) {
    // Whole events only: an event counts once its blank line came.
    for (std::size_t at = stream.find(kFrameEvent); at != std::string::npos;
         at = stream.find(kFrameEvent)) {
      const std::size_t end = stream.find("\n\n", at);
      if (end == std::string::npos) break;
      ++seen;
      stream.erase(0, end + 2);
    }
    if (seen >= count) return true;
    const long got = socket.Receive(bytes, sizeof bytes);
    if (got > 0) {
      stream.append(bytes, static_cast<std::size_t>(got));
      continue;
    }
    if (got != -1) return false;  // closed, or failed
    platform::PollRequest request;
    request.socket = &socket;
    request.wantRead = true;
    if (platform::PollSockets(&request, 1, kWaitMs) == 0) return false;
  }
}

void BM_FrameToStream(benchmark::State& state) {
  Murmurel::mirrorServer server(0);
  std::string error;
  if (!server.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::Socket socket = platform::Socket::Connect("127.0.0.1", server.port(), 2000);
  const std::string request =
      "GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  // A request this short fits any send buffer at once.
  if (!socket.IsValid() || socket.Send(request.data(), request.size()) !=
                               static_cast<long>(request.size())) {
    state.SkipWithError("the stream cannot be opened");
    return;
  }
  LcdScreenBitmap frame;
  std::string stream;
  std::size_t seen = 0;
  std::size_t sent = 0;
  // The first frame, before the timing: the stream is open and read.
  server.OnFrame(frame, 0);
  if (!readFrames(socket, stream, seen, ++sent)) {
    state.SkipWithError("the stream sent no frame");
    return;
  }
  for (auto _ : state) {
    // Every frame differs from the one before, so every one is sent.
    frame.pixels[0] = static_cast<uint8_t>(frame.pixels[0] == 0 ? 255 : 0);
    server.OnFrame(frame, 0);
    if (!readFrames(socket, stream, seen, ++sent)) {
      state.SkipWithError("a frame did not reach the stream");
      break;
    }
  }
  server.stop();
}
BENCHMARK(BM_FrameToStream)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace Murmurel::bench
