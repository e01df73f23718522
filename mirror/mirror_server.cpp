#include "mirror/mirror_server.h"

#include <chrono>
#include <memory>
#include <vector>

#include "mirror/http_request.h"
#include "mirror/page_assets.h"
#include "mirror/request_router.h"
#include "platform/random.h"

namespace Murmurel {

namespace {

using clock = std::chrono::steady_clock;

// How long an answered connection may stay open for its peer to close it.
constexpr uint32_t kLingerMs = 1000;

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// Headers on every answer: nothing cached, nothing sniffed, the page never
// framed by another site, scripts and connections only from the mirror
// itself. Deliberately no Access-Control-* header of any kind.
const char kCommonHeaders[] =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
    "connect-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'\r\n"
    "Connection: close\r\n";

std::string hexOf(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

bool randomHex(size_t bytes, std::string& out) {
  std::vector<uint8_t> buffer(bytes);
  if (!platform::SecureRandomBytes(buffer.data(), buffer.size())) return false;
  out = hexOf(buffer.data(), buffer.size());
  return true;
}

uint32_t millisecondsSince(clock::time_point then, clock::time_point now) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

}  // namespace

struct mirrorServer::connection {
  platform::Socket socket;
  std::string input;
  std::string output;
  size_t outputSent = 0;
  bool reading = true;      // the request has not been read yet
  bool streaming = false;   // an open event stream
  bool closing = false;     // answered: reading what is left until the peer closes
  bool done = false;        // drop it now
  bool turnedAway = false;  // over the limit: told 503, not counted
  clock::time_point accepted;
  clock::time_point lastProgress;
  uint64_t sentSequence = 0;

  bool pendingOutput() const { return outputSent < output.size(); }
};

namespace {

size_t servedClients(const std::vector<std::unique_ptr<mirrorServer::connection>>& clients) {
  size_t count = 0;
  for (const auto& client : clients) {
    if (!client->turnedAway) ++count;
  }
  return count;
}

}  // namespace

mirrorServer::mirrorServer(uint16_t port, mirrorLimits limits) : port_(port), limits_(limits) {}

mirrorServer::~mirrorServer() { stop(); }

bool mirrorServer::start(std::string& error) {
  if (running_.load()) return true;
  if (!randomHex(16, token_) || !randomHex(8, runId_)) {
    error = "the system gave no random numbers for the mirror's token";
    return false;
  }
  listener_ = platform::Socket::ListenLoopback(port_, error);
  if (!listener_.IsValid()) return false;
  port_ = listener_.LocalPort();
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void mirrorServer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
  listener_.Close();
}

void mirrorServer::OnFrame(const LcdScreenBitmap& frame, uint32_t priorityWord) {
  const packedFrame packed = packFrame(frame.pixels);
  std::lock_guard<std::mutex> guard(mutex_);
  if (frameSequence_ != 0 && packed == frame_ && priorityWord == framePriority_) return;
  frame_ = packed;
  framePriority_ = priorityWord;
  ++frameSequence_;
}

uint32_t mirrorServer::ReadSoftButtons() {
  std::lock_guard<std::mutex> guard(mutex_);
  uint32_t word = 0;
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) {
      held_[i] = false;  // the read after a press releases it
    } else if (pendingPresses_[i] > 0) {
      --pendingPresses_[i];
      held_[i] = true;
      word |= 1u << i;
    }
  }
  return word;
}

void mirrorServer::publishState(const mirrorState& state) {
  std::lock_guard<std::mutex> guard(mutex_);
  state_ = state;
}

void mirrorServer::press(int button) {
  std::lock_guard<std::mutex> guard(mutex_);
  uint32_t& pending = pendingPresses_[static_cast<size_t>(button)];
  if (pending < limits_.maxPendingPresses) ++pending;
}

std::string mirrorServer::answer(int status, const char* type, const std::string& body) const {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
  text += kCommonHeaders;
  if (type != nullptr) {
    text += "Content-Type: ";
    text += type;
    text += "\r\n";
  }
  if (status == 405) text += "Allow: GET, POST\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

void mirrorServer::queueFrameIfNew(connection& client) {
  if (client.pendingOutput()) return;  // latest wins: the next send takes the newest
  uint64_t sequence;
  uint32_t priority;
  packedFrame frame;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    sequence = frameSequence_;
    priority = framePriority_;
    frame = frame_;
  }
  if (sequence == 0 || sequence == client.sentSequence) return;
  client.sentSequence = sequence;
  client.output = "event: frame\ndata: {\"seq\":" + std::to_string(sequence) +
                  ",\"priority\":" + std::to_string(priority) + ",\"bits\":\"" +
                  base64Encode(frame.data(), frame.size()) + "\"}\n\n";
  client.outputSent = 0;
}

void mirrorServer::serve(connection& client) {
  httpParseResult parsed = parseHttpRequest(client.input);
  if (parsed.status == httpParseStatus::incomplete) return;
  client.reading = false;
  if (parsed.status == httpParseStatus::malformed) {
    client.output = answer(400, "text/plain; charset=utf-8", "Bad request\n");
    return;
  }
  if (parsed.status == httpParseStatus::tooLarge) {
    bool headWhole = client.input.find("\r\n\r\n") != std::string::npos;
    client.output = answer(headWhole ? 413 : 431, "text/plain; charset=utf-8", "Too large\n");
    return;
  }
  routeDecision decision = routeRequest(parsed.request, routerIdentity{port_, token_});
  switch (decision.route) {
    case mirrorRoute::page:
      client.output = answer(200, "text/html; charset=utf-8", mirrorPageHtml(token_, runId_));
      return;
    case mirrorRoute::script:
      client.output = answer(200, "text/javascript; charset=utf-8", mirrorPageScript());
      return;
    case mirrorRoute::style:
      client.output = answer(200, "text/css; charset=utf-8", mirrorPageStyle());
      return;
    case mirrorRoute::state: {
      std::string body;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        body = stateJson(state_, frameSequence_);
      }
      client.output = answer(200, "application/json; charset=utf-8", body);
      return;
    }
    case mirrorRoute::press:
      press(decision.button);
      client.output = answer(204, nullptr, "");
      return;
    case mirrorRoute::stream:
      client.streaming = true;
      client.output = std::string("HTTP/1.1 200 OK\r\n") + kCommonHeaders +
                      "Content-Type: text/event-stream\r\n\r\n"
                      "retry: 1000\n\nevent: hello\ndata: {\"run\":\"" +
                      runId_ + "\"}\n\n";
      return;
    case mirrorRoute::refused:
      client.output = answer(decision.status, "text/plain; charset=utf-8",
                             std::string(reasonOf(decision.status)) + "\n");
      return;
  }
}

void mirrorServer::run() {
  std::vector<std::unique_ptr<connection>> clients;
  std::vector<platform::PollRequest> requests;
  char buffer[4096];
  while (!stop_.load()) {
    requests.clear();
    platform::PollRequest listen;
    listen.socket = &listener_;
    listen.wantRead = true;
    requests.push_back(listen);
    for (auto& client : clients) {
      platform::PollRequest request;
      request.socket = &client->socket;
      request.wantRead = true;
      request.wantWrite = client->pendingOutput();
      requests.push_back(request);
    }
    platform::PollSockets(requests.data(), requests.size(), static_cast<int>(limits_.pollMs));
    const clock::time_point now = clock::now();

    if (requests[0].readable) {
      for (;;) {
        platform::Socket accepted = listener_.Accept();
        if (!accepted.IsValid()) break;
        accepted.SetSendBuffer(limits_.sendBufferBytes);
        // Over the limit a connection is only told 503 and closed; as many
        // again as the limit wait for that, so the answer is not lost to
        // a reset. Beyond that they are closed at once.
        if (clients.size() >= 2 * limits_.maxConnections) continue;
        auto client = std::make_unique<connection>();
        client->socket = std::move(accepted);
        client->accepted = now;
        client->lastProgress = now;
        if (servedClients(clients) >= limits_.maxConnections) {
          client->reading = false;
          client->turnedAway = true;
          client->output = answer(503, "text/plain; charset=utf-8", "Busy\n");
        }
        clients.push_back(std::move(client));
      }
    }

    for (size_t i = 0; i < clients.size(); ++i) {
      connection& client = *clients[i];
      // Requests past the first poll entry line up with clients; new ones
      // accepted in this round have none yet.
      const platform::PollRequest* ready = i + 1 < requests.size() ? &requests[i + 1] : nullptr;
      if (ready != nullptr && ready->readable) {
        long got = client.socket.Receive(buffer, sizeof buffer);
        if (got == 0 || got == -2) {
          client.done = true;
          continue;
        }
        if (got > 0 && client.reading) {
          client.input.append(buffer, static_cast<size_t>(got));
          serve(client);
          client.lastProgress = now;
        }
        // Bytes after the request are read and dropped: one request per
        // connection.
      }
      if (client.reading && millisecondsSince(client.accepted, now) > limits_.requestMs) {
        client.done = true;
        continue;
      }
      if (client.streaming) queueFrameIfNew(client);
      if (client.pendingOutput()) {
        long sent = client.socket.Send(client.output.data() + client.outputSent,
                                       client.output.size() - client.outputSent);
        if (sent < 0) {
          client.done = true;
          continue;
        }
        if (sent > 0) {
          client.outputSent += static_cast<size_t>(sent);
          client.lastProgress = now;
        }
        if (client.pendingOutput() &&
            millisecondsSince(client.lastProgress, now) > limits_.stalledMs) {
          client.done = true;  // a browser that takes nothing loses the stream
          continue;
        }
      }
      if (client.closing && millisecondsSince(client.lastProgress, now) > kLingerMs) {
        client.done = true;
        continue;
      }
      if (!client.pendingOutput()) {
        if (!client.reading && !client.streaming && !client.closing) {
          // Closing with unread bytes would reset the connection and could
          // lose the answer; the peer closes first, or the linger runs out.
          client.socket.ShutdownSend();
          client.closing = true;
          client.lastProgress = now;
        } else if (client.streaming &&
                   millisecondsSince(client.lastProgress, now) > limits_.keepAliveMs) {
          client.output = ": still here\n\n";
          client.outputSent = 0;
        }
      }
    }
    for (size_t i = clients.size(); i-- > 0;) {
      if (clients[i]->done) clients.erase(clients.begin() + static_cast<long>(i));
    }
  }
  running_ = false;
}

}  // namespace Murmurel
