/*
 * Serves a simulated ClientQuery world on loopback from one thread, while other threads move the
 * world and switch faults through calls that take the same lock. The thread waits on its sockets
 * without the lock, then accepts, reads, answers and writes under it. World changes reach each
 * connection's output queue as the difference between the view last announced and the present one.
 * A connection may be marked dead under the lock by any thread, but while the serving thread runs
 * only that thread erases it. Calls that need prompt action wake it with a byte on a private
 * socket pair.
 */
#include "sim/clientquery/clientquery_server.h"

#include <algorithm>
#include <array>
#include <random>

namespace Murmurel::sim {
namespace {

using clock = std::chrono::steady_clock;

// Bounds of the simulator itself: connections at once, bytes queued for a
// peer that does not read, bytes read per connection and round.
constexpr std::size_t kMaxConnections = 8;
constexpr std::size_t kMaxQueued = 64u * 1024 * 1024;
// Tested before each receive of up to 4096 bytes, so one round can end at 65535 + 4096 = 69631
// bytes. The rest stays in the socket for the next round, and one busy peer cannot starve the
// others.
constexpr std::size_t kReadChunk = 64 * 1024;

// Content-Length has to match the body: 6 + 11 + 7 = 24 bytes.
constexpr char kHttpAnswer[] =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 24\r\n"
    "Connection: close\r\n\r\n<html>Bad Request</html>";

}  // namespace

// One peer's socket, session and unsent bytes, all guarded by the server's mutex_. Setting `dead`
// only marks it, so loops over connections_ and references to it stay valid until serviceLocked()
// erases it.
struct clientQueryServer::connection {
  explicit connection(platform::Socket s, int32_t tab) : socket(std::move(s)), session(tab) {}
  platform::Socket socket;
  cqSession session;
  std::string out;
  // Answers waiting for the next poll (holdErrorLines).
  std::string held;
  // Both kinds have their input read and thrown away and get no events.
  bool http = false;
  bool silent = false;
  // Closes once `out` is written.
  bool closeAfterWrite = false;
  // Closes at the next round, whatever is queued.
  bool dead = false;
  // The earliest time the next piece may go; it counts only while writes are split.
  clock::time_point nextPiece{};
};

// The first view is the baseline for announceLocked(), so only later changes become events.
clientQueryServer::clientQueryServer() {
  runner_.keepFaceNotes = true;
  views_ = viewOf(runner_, cqNameForm(rawNames_));
}

// Destroying a thread that is still joinable would end the program.
clientQueryServer::~clientQueryServer() { stop(); }

// Both the listener and the wake-up pair are built in locals and moved into the members once they
// work. The thread starts last, when everything it touches is in place.
bool clientQueryServer::start(uint16_t port, std::string* error) {
  std::string why;
  // A server already running is stopped first, so its own listener cannot hold the port asked for.
  stop();
  platform::Socket listener = platform::Socket::ListenLoopback(port, why);
  if (!listener.IsValid()) {
    if (error != nullptr) *error = why;
    return false;
  }
  // A connected pair on loopback wakes the thread from its wait. Another
  // program could connect to its listener first: the pair is ours only
  // when the other end reads the cookie our end wrote.
  platform::Socket wakeListener = platform::Socket::ListenLoopback(0, why);
  // This connects before anything is accepted: the system completes the handshake for a listening
  // socket.
  platform::Socket wakeSend = platform::Socket::Connect("127.0.0.1", wakeListener.LocalPort(), 2000);
  platform::Socket wakeReceive;
  std::random_device seed;
  const uint64_t cookie = (static_cast<uint64_t>(seed()) << 32) ^ seed();
  if (wakeSend.IsValid()) wakeSend.Send(&cookie, sizeof cookie);
  // With nobody waiting, 200 tries of 5 ms give up after about a second. A candidate with the
  // wrong cookie is closed at the end of its turn and the next one is tried.
  for (int tries = 0; tries < 200 && wakeSend.IsValid() && !wakeReceive.IsValid(); ++tries) {
    platform::Socket candidate = wakeListener.Accept();
    if (!candidate.IsValid()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    uint64_t got = 0;
    platform::PollRequest readable{&candidate, true, false};
    platform::PollSockets(&readable, 1, 1000);
    if (candidate.Receive(&got, sizeof got) == static_cast<long>(sizeof got) && got == cookie) {
      wakeReceive = std::move(candidate);
    }
  }
  if (!wakeReceive.IsValid()) {
    if (error != nullptr) *error = "the simulator's wake-up connection failed";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
    wakeSend_ = std::move(wakeSend);
    wakeReceive_ = std::move(wakeReceive);
    port_ = listener_.LocalPort();
  }
  // Set before the thread starts, since serve() would otherwise see false and leave at once.
  running_ = true;
  thread_ = std::thread([this] { serve(); });
  return true;
}

// Does nothing when no thread runs, so it may be called twice. The flag goes down before the
// wake-up, so the woken thread sees it, and the join happens without mutex_, which the thread
// needs to finish its round.
void clientQueryServer::stop() {
  if (!thread_.joinable()) return;
  running_ = false;
  wake();
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.clear();
  listener_.Close();
  wakeSend_.Close();
  wakeReceive_.Close();
}

void clientQueryServer::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeLocked();
}

// For callers that already hold mutex_, which is not recursive. The byte's value means nothing;
// its arrival ends the wait in serve().
void clientQueryServer::wakeLocked() {
  const char byte = 1;
  if (wakeSend_.IsValid()) wakeSend_.Send(&byte, 1);
}

// The text is loaded into a separate runner, so a failure leaves the present world alone. The
// notes are applied before the view is taken because one of them may change the form of names.
// Replacing views_ without a diff means the new world is announced to nobody.
bool clientQueryServer::loadScenario(const std::string& text, std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    simWorldRunner loaded;
    loaded.keepFaceNotes = true;
    if (!loaded.loadScenario(text, error)) return false;
    runner_ = std::move(loaded);
    std::vector<command> notes;
    notes.swap(runner_.faceNotes);
    applyNotesLocked(notes);
    // A new world: the client was restarted, so the connections go.
    for (auto& c : connections_) c->dead = true;
    views_ = viewOf(runner_, cqNameForm(rawNames_));
  }
  wake();
  return true;
}

bool clientQueryServer::loadScenarioFile(const std::string& path, std::string& error) {
  std::string text;
  return readScenarioFile(path, text, error) && loadScenario(text, error);
}

// Carries out the "cq" switches and the drops among the notes and removes them, leaving the rest
// for announceLocked(). A name it does not know is ignored.
void clientQueryServer::applyNotesLocked(std::vector<command>& notes) {
  for (const command& c : notes) {
    if (c.kind == commandKind::drop) {
      for (auto& conn : connections_) conn->dead = true;
      continue;
    }
    if (c.kind != commandKind::query) continue;
    const std::string& what = c.name;
    if (what == "split") {
      if (c.text == "off") {
        split_ = splitKind::off;
      } else if (c.text == "crlf") {
        split_ = splitKind::lineEnds;
      } else if (c.text == "utf8") {
        split_ = splitKind::insideUtf8;
      } else {
        // Any other text means pieces of `count` bytes. A count of 0 becomes 1, as a piece of no
        // bytes would never empty the queue.
        split_ = splitKind::bytes;
        splitBytes_ = static_cast<std::size_t>(std::max(1, c.count));
      }
    } else if (what == "drop") {
      for (auto& conn : connections_) conn->dead = true;
    } else if (what == "stall") {
      if (c.text == "off") {
        // No budget means no limit, while a budget of 0 stops all writing at once.
        stallBudget_.reset();
      } else {
        stallBudget_ = static_cast<std::size_t>(c.count);
      }
    } else if (what == "key") {
      settings_.key = c.text;
    } else if (what == "refuse") {
      settings_.refuseKeys = c.on;
    } else if (what == "greeting") {
      settings_.oldGreeting = c.text == "old";
    } else if (what == "names") {
      rawNames_ = c.text == "raw";
    } else if (what == "enter") {
      mixedEnters_ = c.text == "mixed";
    } else if (what == "interleave") {
      holdErrors_ = c.on;
    } else if (what == "listener") {
      // Read when a connection is accepted, so those already open keep their kind.
      listenerKind_ = c.text == "http"     ? listenerKind::http
                      : c.text == "silent" ? listenerKind::silent
                                           : listenerKind::clientQuery;
    }
  }
  // What is left are the reasons of leaves and moves, for the events.
  notes.erase(std::remove_if(notes.begin(), notes.end(),
                             [](const command& c) {
                               return c.kind == commandKind::query || c.kind == commandKind::drop;
                             }),
              notes.end());
}

// Queues the events between views_ and the world as it is now, then makes the present view the new
// baseline, so that no change is told twice.
void clientQueryServer::announceLocked(const std::vector<command>& notes) {
  std::vector<cqEvent> events;
  worldView now = viewOf(runner_, cqNameForm(rawNames_));
  cqEventWriter writer(events, mixedEnters_);
  diffWorld(views_, now, notes, writer);
  views_ = std::move(now);
  // The client quit: everything it had open closes with it.
  if (!views_.tabs[1].exists) {
    for (auto& c : connections_) c->dead = true;
  }
  for (auto& c : connections_) {
    if (c->dead || c->http || c->silent) continue;
    for (const cqEvent& event : events) {
      if (!c->session.wants(event)) continue;
      c->out += event.line;
      c->out += kLineEnd;
    }
  }
}

// The order of the queue is the point here: both rounds of events are appended first and the held
// error lines last. A held answer thus arrives as data, events, error line.
void clientQueryServer::advancePoll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runner_.advancePoll();
    std::vector<command> notes;
    notes.swap(runner_.faceNotes);
    // Applied before the events are made, so a switch in this poll's steps already shapes them,
    // and a connection dropped here gets none.
    applyNotesLocked(notes);
    announceLocked(notes);
    // Those who leave late go after the poll's first answer, as a second
    // round of events.
    runner_.finishPoll();
    // views_ already holds the first round, so this diff finds just what finishPoll() changed.
    announceLocked(notes);
    for (auto& c : connections_) {
      c->out += c->held;
      c->held.clear();
    }
  }
  wake();
}

// Reads on the caller's thread but leaves writing to the server's. A call that finds a new
// connection, a dead one or unsent output returns false and wakes the thread, so the caller has to
// ask again.
bool clientQueryServer::quiescent() {
  std::lock_guard<std::mutex> lock(mutex_);
  // What has come and not been read is read here, so that nothing in
  // flight is missed; the thread then writes the answers.
  const std::size_t before = connections_.size();
  acceptLocked();
  bool settled = connections_.size() == before;
  for (auto& c : connections_) {
    if (!c->dead) readLocked(*c);
    if (c->dead || !c->out.empty()) settled = false;
  }
  if (!settled) wakeLocked();
  return settled;
}

// Takes every waiting peer. accepted_ also counts those turned away below.
void clientQueryServer::acceptLocked() {
  if (!listener_.IsValid()) return;
  for (;;) {
    platform::Socket socket = listener_.Accept();
    if (!socket.IsValid()) return;
    ++accepted_;
    // A client that is not running has nothing listening; the closest a
    // listener that stays open can come is closing at once.
    if (!views_.tabs[1].exists || connections_.size() >= kMaxConnections) continue;
    // Otherwise the system might hold back small writes and merge them, undoing the cuts
    // splitWrites() asks for.
    socket.SetNoDelay();
    // The session starts on the tab viewed now and does not follow the view later; "use" changes
    // it.
    auto c = std::make_unique<connection>(std::move(socket), runner_.viewedTab);
    c->nextPiece = clock::now();
    switch (listenerKind_) {
      case listenerKind::http:
        c->http = true;
        c->out = kHttpAnswer;
        c->closeAfterWrite = true;
        break;
      case listenerKind::silent:
        c->silent = true;
        break;
      case listenerKind::clientQuery:
        c->out = c->session.greeting(settings_);
        break;
    }
    connections_.push_back(std::move(c));
  }
}

// Runs until nothing waits (-1), the peer is gone or the round's share is used up. A silent or
// closing connection is read too, so that the peer's leaving is noticed.
void clientQueryServer::readLocked(connection& c) {
  std::array<char, 4096> buffer{};
  std::size_t total = 0;
  while (!c.dead && total < kReadChunk) {
    long got = c.socket.Receive(buffer.data(), buffer.size());
    if (got == -1) return;
    if (got <= 0) {
      c.dead = true;
      return;
    }
    total += static_cast<std::size_t>(got);
    if (c.http || c.silent || c.closeAfterWrite) continue;
    std::vector<cqReply> replies;
    // Answers come from views_, the world as last announced, so they agree with the events already
    // queued.
    cqShared shared{runner_, views_, settings_, updates_};
    const bool open =
        c.session.receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)), shared, replies);
    for (const cqReply& reply : replies) {
      // Once an error line is held, later answers have to queue behind it whole, or the peer would
      // match them to the wrong command.
      if (!c.held.empty()) {
        // Behind an answer already held: keep the order.
        c.held += reply.data;
        c.held += reply.error;
      } else if (holdErrors_ && !reply.data.empty()) {
        c.out += reply.data;
        c.held += reply.error;
      } else {
        c.out += reply.data;
        c.out += reply.error;
      }
    }
    // The answer is queued already, so it precedes the events of its own change. Commands in the
    // same chunk were still answered from the older view.
    if (c.session.changedWorld()) announceLocked({});
    if (!open) {
      c.closeAfterWrite = true;
      // A line past the limit gets no answer; quit's answer goes out.
      if (c.session.buffered() >= kMaxCommandLine) c.dead = true;
    }
  }
}

// How many bytes from the front of the queue go out as one piece.
std::size_t clientQueryServer::pieceLength(const std::string& out) const {
  switch (split_) {
    case splitKind::off:
      return out.size();
    case splitKind::bytes:
      return std::min(out.size(), splitBytes_);
    case splitKind::lineEnds: {
      // For "ab\n\rcd" the find gives 2 and the piece is the 3 bytes "ab\n"; the next one starts
      // with the \r.
      std::size_t at = out.find("\n\r");
      return at == std::string::npos ? out.size() : at + 1;
    }
    case splitKind::insideUtf8:
      for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        // The mask matches lead bytes (11xxxxxx), not ASCII or continuation bytes (10xxxxxx). "a"
        // followed by C3 A9 is cut after C3, giving a piece of 2 bytes.
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0xC0) return i + 1;
      }
      return out.size();
  }
  return out.size();
}

// Unsplit, it writes until the queue is empty or the socket takes no more. Split, it sends one
// piece and sets the time for the next.
void clientQueryServer::writeLocked(connection& c, clock::time_point now) {
  while (!c.dead && !c.out.empty()) {
    if (split_ != splitKind::off && now < c.nextPiece) return;
    std::size_t length = pieceLength(c.out);
    // The budget is shared by all connections: with 4 bytes left, a piece of 10 becomes 4, and
    // then nothing moves until resumeWrites().
    if (stallBudget_) length = std::min(length, *stallBudget_);
    if (length == 0) return;
    long sent = c.socket.Send(c.out.data(), length);
    if (sent < 0) {
      c.dead = true;
      return;
    }
    if (sent == 0) return;
    // The socket may take less than offered, so only what was sent leaves the queue and the
    // budget.
    c.out.erase(0, static_cast<std::size_t>(sent));
    if (stallBudget_) *stallBudget_ -= static_cast<std::size_t>(sent);
    if (split_ != splitKind::off) {
      c.nextPiece = now + std::chrono::milliseconds(piecePauseMs_);
      return;
    }
  }
  if (c.out.size() > kMaxQueued) c.dead = true;
  if (c.out.empty() && c.closeAfterWrite) c.dead = true;
}

void clientQueryServer::serviceLocked(clock::time_point now) {
  std::array<char, 64> drain{};
  // Every wake-up left one byte. Unread bytes would keep the socket readable and make each wait
  // return at once.
  while (wakeReceive_.Receive(drain.data(), drain.size()) > 0) {
  }
  acceptLocked();
  for (auto& c : connections_) {
    readLocked(*c);
    writeLocked(*c, now);
  }
  // Comes after the loop, so no reference to a connection is in use when it is destroyed.
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [](const std::unique_ptr<connection>& c) { return c->dead; }),
                     connections_.end());
}

// The requests point at sockets while the lock is released. That holds because only this thread
// erases connections, and each is allocated by itself, so growth of the vector does not move it.
void clientQueryServer::serve() {
  std::vector<platform::PollRequest> requests;
  while (running_) {
    int timeout = 200;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const clock::time_point now = clock::now();
      requests.clear();
      requests.push_back({&listener_, true, false});
      requests.push_back({&wakeReceive_, true, false});
      for (auto& c : connections_) {
        // A stalled or paused connection does not ask to be writable: its socket usually is, and
        // the thread would spin.
        bool pending = !c->out.empty() && !(stallBudget_ && *stallBudget_ == 0);
        bool paused = pending && split_ != splitKind::off && now < c->nextPiece;
        if (paused) {
          auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c->nextPiece - now);
          // The cast rounds down, so 2.7 ms left becomes 2, and the added 1 keeps the wait from
          // ending before the piece is due.
          timeout = std::min<int>(timeout, static_cast<int>(wait.count()) + 1);
        }
        requests.push_back({&c->socket, true, pending && !paused});
      }
    }
    platform::PollSockets(requests.data(), requests.size(), timeout);
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() may have been called during the wait.
    if (!running_) break;
    serviceLocked(clock::now());
  }
}

// Compared at the next "auth"; sessions already authenticated stay so.
void clientQueryServer::setKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.key = key;
}
void clientQueryServer::refuseKeys(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.refuseKeys = on;
}
// Sessions look at this for each command, so it also changes what open connections may do without
// a key.
void clientQueryServer::useOldGreeting(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.oldGreeting = on;
}
void clientQueryServer::setListener(listenerKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  listenerKind_ = kind;
}
void clientQueryServer::splitWrites(splitKind kind, std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    split_ = kind;
    splitBytes_ = std::max<std::size_t>(1, bytes);
  }
  wake();
}
void clientQueryServer::setPiecePause(int milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  piecePauseMs_ = std::max(0, milliseconds);
}
void clientQueryServer::dropConnections() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : connections_) c->dead = true;
  }
  wake();
}
void clientQueryServer::stallAfter(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  stallBudget_ = bytes;
}
// The wake-up matters: while stalled, the thread does not watch for writable sockets and could
// sleep up to 200 ms.
void clientQueryServer::resumeWrites() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stallBudget_.reset();
  }
  wake();
}
void clientQueryServer::sendRawNames(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  rawNames_ = on;
}
void clientQueryServer::mixEnterEvents(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  mixedEnters_ = on;
}
// Switching this off does not release what is held; that still waits for advancePoll().
void clientQueryServer::holdErrorLines(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdErrors_ = on;
}

simWorld clientQueryServer::world() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runner_.world;
}
std::vector<simTab> clientQueryServer::tabs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runner_.tabs;
}
int32_t clientQueryServer::viewedTab() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runner_.viewedTab;
}
int64_t clientQueryServer::polls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runner_.polls();
}
// The list only grows, even across loadScenario(), so a caller can keep an index of what it has
// seen.
std::vector<std::string> clientQueryServer::clientUpdates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return updates_;
}
std::size_t clientQueryServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}
int64_t clientQueryServer::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

}  // namespace Murmurel::sim
