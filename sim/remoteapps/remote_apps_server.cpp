/*
 * Runs a loopback listener and its connections entirely inside the caller's calls. pump() does one
 * round: it brings the listener in line with the world's state, waits on the sockets, accepts,
 * feeds received bytes to each face and writes what the faces queued. advancePoll() and
 * sendWorldChanges() only make the faces queue events, so those bytes leave with a later pump().
 * The faces share one world and one config, and a closed connection leaves its record behind in
 * finished_.
 */
#include "sim/remoteapps/remote_apps_server.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Murmurel::sim {

namespace {

// More would be a client gone wild; the oldest keep their place.
constexpr size_t kMaxConnections = 8;

}  // namespace

remoteAppsServer::remoteAppsServer(simWorldRunner& world, remoteAppsConfig config)
    : world_(world), config_(std::move(config)) {
  // For the scenario's drops.
  world_.keepFaceNotes = true;
}

remoteAppsServer::~remoteAppsServer() = default;

// Keeps the port really bound, so that after port 0 followWorldState() can reopen the same one.
bool remoteAppsServer::listen(uint16_t port, std::string& error) {
  listener_ = platform::Socket::ListenLoopback(port, error);
  if (!listener_.IsValid()) return false;
  port_ = listener_.LocalPort();
  return true;
}

void remoteAppsServer::closeConnection(size_t index) {
  // The record is copied first because erasing the entry destroys its face.
  finished_.push_back(connections_[index].face->record());
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

void remoteAppsServer::resetConnections() {
  while (!connections_.empty()) closeConnection(0);
}

// A port_ of 0 means listen() has not succeeded yet, so nothing is opened here. A failed reopening
// is not reported: the listener stays invalid and the next call tries again.
void remoteAppsServer::followWorldState() {
  bool running = world_.world.state != clientState::notRunning;
  if (!running && listener_.IsValid()) {
    resetConnections();
    listener_.Close();
  } else if (running && !listener_.IsValid() && port_ != 0) {
    std::string error;
    listener_ = platform::Socket::ListenLoopback(port_, error);
  }
}

void remoteAppsServer::pump(int waitMs, uint32_t now) {
  followWorldState();
  // Slot 0 is the listener and slot i + 1 is connection i. The pointers into connections_ hold
  // only until the accept loop below adds to that vector.
  std::vector<platform::PollRequest> requests(connections_.size() + 1);
  requests[0].socket = &listener_;
  requests[0].wantRead = listener_.IsValid();
  for (size_t i = 0; i < connections_.size(); ++i) {
    requests[i + 1].socket = &connections_[i].socket;
    requests[i + 1].wantRead = true;
    // Asked for only with bytes queued, since an idle socket is nearly always writable and would
    // end the wait at once.
    requests[i + 1].wantWrite = !connections_[i].face->outgoing().empty();
  }
  if (listener_.IsValid() || !connections_.empty()) {
    platform::PollSockets(requests.data(), requests.size(), waitMs);
  } else {
    // Nothing to wait on: the time still passes, as callers count on.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  }
  if (requests[0].readable) {
    for (platform::Socket accepted = listener_.Accept(); accepted.IsValid(); accepted = listener_.Accept()) {
      if (connections_.size() >= kMaxConnections) continue;
      connection added;
      added.socket = std::move(accepted);
      added.face = std::make_unique<remoteAppsFace>(world_, config_);
      connections_.push_back(std::move(added));
    }
  }
  // Backwards, because closeConnection(i) shifts only the entries already handled.
  for (size_t i = connections_.size(); i-- > 0;) {
    connection& c = connections_[i];
    bool gone = false;
    char buffer[16 * 1024];
    for (;;) {
      long got = c.socket.Receive(buffer, sizeof buffer);
      if (got > 0) {
        c.face->feed(buffer, static_cast<size_t>(got), now);
        continue;
      }
      gone = got == 0 || got == -2;
      break;
    }
    c.face->tick(now);
    std::string& out = c.face->outgoing();
    size_t piece = config_.faults.splitWritesAt;
    while (!out.empty()) {
      // With splitWritesAt at 3 and 10 bytes queued, the pieces are 3, 3, 3 and 1, one per pump().
      size_t size = piece > 0 ? std::min(piece, out.size()) : out.size();
      long sent = c.socket.Send(out.data(), size);
      if (sent <= 0) {
        gone = gone || sent == -2;
        break;
      }
      out.erase(0, static_cast<size_t>(sent));
      // Pieces go out as separate writes, so they tend to arrive apart.
      if (piece > 0) break;
    }
    // A closing face keeps its socket until its last bytes are out; a lost connection does not
    // wait.
    if (gone || (c.face->closing() && out.empty())) closeConnection(i);
  }
}

void remoteAppsServer::advancePoll() {
  world_.advancePoll();
  // A drop closes the connections before the poll's changes, which the
  // next connection then finds in its snapshot.
  bool drop = false;
  for (const command& note : world_.faceNotes) drop = drop || note.kind == commandKind::drop;
  world_.faceNotes.clear();
  if (drop) resetConnections();
  sendWorldChanges();
  world_.finishPoll();
}

void remoteAppsServer::sendWorldChanges() {
  followWorldState();
  for (auto& c : connections_) c.face->sendWorldChanges();
}

bool remoteAppsServer::settle(int timeoutMs, uint32_t now) {
  // Pumping may destroy a face, so its pointer is only compared with the live ones until it is
  // known to be present. A connection that went away no longer holds up the wait.
  std::vector<std::pair<remoteAppsFace*, uint32_t>> waiting;
  for (auto& c : connections_) {
    if (c.face->approved()) waiting.emplace_back(c.face.get(), c.face->sendPing());
  }
  return pumpUntil(
      [&] {
        for (const auto& entry : waiting) {
          const remoteAppsFace* face = entry.first;
          bool present = std::any_of(connections_.begin(), connections_.end(),
                                     [face](const connection& c) { return c.face.get() == face; });
          if (present && !face->pongAnswered(entry.second)) return false;
        }
        return true;
      },
      timeoutMs, now);
}

void remoteAppsServer::approvePending() {
  for (auto& c : connections_) c.face->approvePending();
}

void remoteAppsServer::refusePending() {
  for (auto& c : connections_) c.face->refusePending();
}

const remoteAppsFace* remoteAppsServer::face(size_t index) const {
  return index < connections_.size() ? connections_[index].face.get() : nullptr;
}

std::vector<faceRecord> remoteAppsServer::records() const {
  std::vector<faceRecord> all = finished_;
  for (const auto& c : connections_) all.push_back(c.face->record());
  return all;
}

}  // namespace Murmurel::sim
