#include "teamspeak/clients/ts3/ts3_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/thread.h"

namespace Murmurel {

namespace {

constexpr uint32_t kLongestPauseMs = 10000;
constexpr uint32_t kConnectWaitMs = 1000;
// How long the thread sleeps in one wait when nothing comes: the
// keep-alive and the answer timeout are looked at this often.
constexpr int kWaitMs = 200;
// Switched off (auto mode, while TeamSpeak 2 answers) the thread has
// nothing to do until it is switched on again or the applet ends, and both
// write to its wake socket: it sleeps in long waits, so that an applet on
// TeamSpeak 2 pays no wake-ups of a client it does not use.
constexpr int kIdleWaitMs = 5000;
// Marks a roster slot's source as made here, so it never matches one the
// TeamSpeak 2 builders made (whose last byte is always 0).
constexpr uint8_t kSourceMark = 0x33;

nameSource sourceOf(int32_t clid, uint32_t nameVersion) {
  nameSource source{};
  std::memcpy(source.data(), &clid, sizeof clid);
  std::memcpy(source.data() + sizeof clid, &nameVersion, sizeof nameVersion);
  source[source.size() - 1] = kSourceMark;
  return source;
}

void fillRoster(const std::map<int32_t, cqClientInfo>& clients, bool channelOnly, int32_t cid,
                playerRoster& roster) {
  roster.clear();
  for (const auto& [clid, client] : clients) {
    if (channelOnly && client.cid != cid) continue;
    std::u16string* name = roster.appendFrom(clid, sourceOf(clid, client.nameVersion));
    if (name != nullptr) *name = client.nickname;
  }
}

}  // namespace

void fillFromSession(const cqSession& session, const voiceRequest& request,
                     voiceSnapshot& snapshot) {
  const std::map<int32_t, cqClientInfo>& clients = session.clients();
  snapshot.connected = true;
  snapshot.connection.set(connectionState::connected);
  snapshot.located = true;
  snapshot.serverNameKnown = session.serverNameKnown();
  snapshot.serverName = session.serverName();
  snapshot.channelName = session.channelName();
  auto me = clients.find(session.myClid());
  if (me != clients.end()) {
    const cqClientInfo& own = me->second;
    snapshot.ownName = own.nickname;
    snapshot.speaking = own.talking;
    snapshot.micMuted = own.inputMuted;
    snapshot.speakerMuted = own.outputMuted;
    snapshot.away = own.away;
    snapshot.commander = own.commander;
    snapshot.recording = own.recording;
  }
  // The user is known by client id, not by name. In order of arrival, as
  // TeamSpeak 2's library lists them; few speak at once.
  std::array<const cqClientInfo*, 256> talking;
  std::size_t count = 0;
  for (const auto& [clid, client] : clients) {
    if (client.talking && clid != session.myClid() && count < talking.size()) {
      talking[count++] = &client;
    }
  }
  std::sort(talking.begin(), talking.begin() + static_cast<std::ptrdiff_t>(count),
            [](const cqClientInfo* a, const cqClientInfo* b) { return a->arrival < b->arrival; });
  for (std::size_t i = 0; i < count; ++i) snapshot.speakers.append() = talking[i]->nickname;
  // ClientQuery has no privilege bits: the names carry no suffix.
  fillRoster(clients, true, session.myCid(), snapshot.channelRoster);
  snapshot.channelRosterRead = rosterRead::read;
  if (request.serverRoster) {
    fillRoster(clients, false, 0, snapshot.serverRoster);
    snapshot.serverRosterRead = rosterRead::read;
  }
}

ts3Client::ts3Client(options settings)
    : options_(std::move(settings)),
      pause_(options_.firstPauseMs),
      active_(options_.active),
      backoffMs_(options_.firstPauseMs) {
  // A loopback pair that wakes the thread out of its wait: for an action,
  // a settle request or the end.
  std::string error;
  platform::Socket listener = platform::Socket::ListenLoopback(0, error);
  if (listener.IsValid()) {
    wakeSend_ = platform::Socket::Connect("127.0.0.1", listener.LocalPort(), kConnectWaitMs);
    for (int tries = 0; tries < 100 && wakeSend_.IsValid() && !wakeReceive_.IsValid(); ++tries) {
      wakeReceive_ = listener.Accept();
      if (!wakeReceive_.IsValid()) {
        platform::PollRequest request;
        request.socket = &listener;
        request.wantRead = true;
        platform::PollSockets(&request, 1, 10);
      }
    }
  }
  // Without its thread the client follows nothing for this run: said once
  // in the log and on the page; the rest of the applet goes on.
  std::string failure;
  if (!platform::StartThread(thread_, [this] { run(); }, failure, "ClientQuery")) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = linkState::noThread;
    noteLocked("ClientQuery is off for this run: " + failure);
  }
}

ts3Client::~ts3Client() {
  running_ = false;
  wake();
  if (thread_.joinable()) thread_.join();
}

void ts3Client::wake() {
  const char byte = 1;
  if (wakeSend_.IsValid()) wakeSend_.Send(&byte, 1);
}

void ts3Client::setActive(bool active) {
  // Asked every pass: a look first, so that no pass writes the flag (and
  // takes its cache line) when nothing changes.
  if (active_.load() == active) return;
  if (active_.exchange(active) != active) wake();
}

// One line per change: a note already logged is not logged again until
// the session reaches its tab or nothing answers any more (so a refused
// key retried every ten seconds says so once); a tab followed always is.
void ts3Client::noteLocked(const std::string& line) {
  const bool always = line.rfind("ClientQuery: following", 0) == 0;
  if (!always && !logged_.insert(line).second) return;
  if (options_.log) options_.log(line);
}

namespace {

bool waitsForTheUser(cqStatus status) {
  return status == cqStatus::keyMissing || status == cqStatus::keyRefused;
}

}  // namespace

bool ts3Client::answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != linkState::inSession || !session_) return false;
  const cqStatus status = session_->status();
  // A new attempt after a key trouble answers as the last one did.
  if (status == cqStatus::connecting) return session_->greeted() || waitsForTheUser(lastEnded_);
  return status != cqStatus::notClientQuery && status != cqStatus::broken;
}

void ts3Client::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != linkState::inSession || !session_) {
    snapshot.connection.set(state_ == linkState::noThread ? connectionState::notStarted
                                                          : connectionState::notRunning);
    return;
  }
  const cqSession& session = *session_;
  switch (session.status()) {
    case cqStatus::ready:
      break;
    case cqStatus::connecting:
      // Until the greeting says it is ClientQuery, the peer is what the
      // last attempt found.
      snapshot.connection.set(session.greeted()                    ? connectionState::connecting
                              : lastEnded_ == cqStatus::keyMissing ? connectionState::keyMissing
                              : lastEnded_ == cqStatus::keyRefused ? connectionState::keyRefused
                                                                   : connectionState::notRunning);
      return;
    case cqStatus::keyMissing:
      snapshot.connection.set(connectionState::keyMissing);
      return;
    case cqStatus::keyRefused:
      snapshot.connection.set(connectionState::keyRefused);
      return;
    case cqStatus::tabNotConnected:
      snapshot.connection.set(connectionState::disconnected);
      return;
    case cqStatus::notClientQuery:
    case cqStatus::broken:
      snapshot.connection.set(connectionState::notRunning);
      return;
  }
  fillFromSession(session, request, snapshot);
}

void ts3Client::toggleMic() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != linkState::inSession || !session_) return;
    session_->toggleMic();
  }
  wake();
}

void ts3Client::toggleSpeaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != linkState::inSession || !session_) return;
    session_->toggleSpeaker();
  }
  wake();
}

bool ts3Client::settleForTesting(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t asked = ++settleAsked_;
  lock.unlock();
  wake();
  lock.lock();
  return settled_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return settleDone_ >= asked; });
}

void ts3Client::run() {
  while (running_) {
    platform::Socket socket;
    if (!active_) {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = linkState::idle;
    } else {
      const std::string key = options_.key ? options_.key() : std::string();
      // When the next attempt follows at once, a settle asked once this one
      // is under way is answered by the next: this one may have met the
      // peer as it was before the change the settle waits for (a client
      // that came back). With a pause to come, the client waits for
      // nothing, and the settle is answered now.
      uint64_t attemptAsked = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        attemptAsked = settleAsked_;
      }
      socket = platform::Socket::Connect("127.0.0.1", options_.port, kConnectWaitMs);
      if (!socket.IsValid()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != linkState::notRunning) logged_.clear();
        state_ = linkState::notRunning;
        lastEnded_ = cqStatus::broken;
        nextPause();
        noteLocked("ClientQuery: nothing answers on 127.0.0.1:" + std::to_string(options_.port));
        settleDone_ = pause_ > 0 ? settleAsked_ : std::max(settleDone_, attemptAsked);
        settled_.notify_all();
      } else {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          const bool refused = refusedKeyKnown_ && key == refusedKey_;
          session_ = std::make_unique<cqSession>(key, platform::TickCount(), refused);
          state_ = linkState::inSession;
        }
        runSession(socket);
        socket.Close();
        std::lock_guard<std::mutex> lock(mutex_);
        const cqStatus status = session_->status();
        lastEnded_ = status;
        if (status == cqStatus::keyRefused && refusedKey_ != key) {
          refusedKey_ = key;
          refusedKeyKnown_ = true;
        }
        // A key or greeting trouble shows until the next attempt; a dropped
        // connection is a client that went.
        if (status != cqStatus::keyRefused && status != cqStatus::keyMissing) {
          state_ = linkState::notRunning;
        }
        if (status == cqStatus::ready || status == cqStatus::tabNotConnected) {
          backoffMs_ = options_.firstPauseMs;
        }
        nextPause();
        settleDone_ = pause_ > 0 ? settleAsked_ : std::max(settleDone_, attemptAsked);
        settled_.notify_all();
      }
    }
    if (!running_) break;
    // The pause before the next attempt; an action or the end wakes it.
    // Switched off, the pause lasts until it is switched on (without a wake
    // socket, in short steps as before).
    const bool idle = !active_ && wakeReceive_.IsValid();
    const uint32_t pause = active_ ? pause_ : static_cast<uint32_t>(kWaitMs);
    const uint32_t start = platform::TickCount();
    const bool wasActive = active_;
    // Switched on or off: at once.
    while (running_ && active_ == wasActive) {
      const uint32_t waited = platform::TickCount() - start;
      if (!idle && waited >= pause) break;
      platform::PollRequest request;
      request.socket = &wakeReceive_;
      request.wantRead = true;
      // Real time, whatever the clock seam says, in steps.
      const int step =
          idle ? kIdleWaitMs : static_cast<int>(std::min<uint32_t>(pause - waited, kWaitMs));
      if (platform::PollSockets(&request, 1, step) > 0) {
        char drain[64];
        while (wakeReceive_.Receive(drain, sizeof drain) > 0) {
        }
        // A settle asked while the pause lasts is answered now; once it is
        // over, by the attempt that follows.
        if (!idle && static_cast<uint32_t>(platform::TickCount() - start) >= pause) break;
        if (active_ != wasActive) break;
        std::lock_guard<std::mutex> lock(mutex_);
        settleDone_ = settleAsked_;
        settled_.notify_all();
      }
    }
  }
}

// The pause before the next attempt, and the one after it, which grows.
void ts3Client::nextPause() {
  pause_ = backoffMs_;
  backoffMs_ = std::min(pause_ * 2, kLongestPauseMs);
}

void ts3Client::runSession(platform::Socket& socket) {
  cqLineReader reader;
  std::string unsent;
  std::array<char, 16 * 1024> buffer;
  bool open = true;
  bool sawReady = false;
  while (running_ && active_ && open) {
    uint64_t asked = 0;
    bool busy = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked = settleAsked_;
      unsent += session_->output();
      session_->output().clear();
    }
    if (!unsent.empty()) {
      const long sent = socket.Send(unsent.data(), unsent.size());
      if (sent < 0) break;
      unsent.erase(0, static_cast<std::size_t>(sent));
      busy = true;
    }
    platform::PollRequest requests[2];
    requests[0].socket = &socket;
    requests[0].wantRead = true;
    requests[0].wantWrite = !unsent.empty();
    requests[1].socket = &wakeReceive_;
    requests[1].wantRead = true;
    const bool settling = asked > settleDone_;
    platform::PollSockets(requests, wakeReceive_.IsValid() ? 2 : 1, settling || busy ? 0 : kWaitMs);
    if (requests[1].readable) {
      char drain[64];
      while (wakeReceive_.Receive(drain, sizeof drain) > 0) {
      }
    }
    while (open) {
      const long got = socket.Receive(buffer.data(), buffer.size());
      if (got == -1) break;
      if (got <= 0) {
        open = false;
        break;
      }
      busy = true;
      std::lock_guard<std::mutex> lock(mutex_);
      const uint32_t now = platform::TickCount();
      if (!reader.feedParts(buffer.data(), static_cast<std::size_t>(got),
                            [&](std::string_view part, bool more) {
                              session_->onLinePart(part, more, now);
                            })) {
        noteLocked("ClientQuery sent a line longer than 64 KiB; reconnecting");
        open = false;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    session_->onTime(platform::TickCount());
    for (const std::string& note : session_->notes()) noteLocked(note);
    session_->notes().clear();
    if (session_->status() == cqStatus::ready && !sawReady) {
      sawReady = true;
      logged_.clear();
    }
    if (session_->wantsClose()) open = false;
    // A connection that just closed is answered by run(), once the state
    // says so: a pass between the two would still show the session.
    if (open && !busy && unsent.empty() && session_->output().empty() && session_->idle()) {
      settleDone_ = asked;
      settled_.notify_all();
    }
  }
}

}  // namespace Murmurel
