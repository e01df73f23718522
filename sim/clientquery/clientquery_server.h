// A TeamSpeak 3 client's ClientQuery interface over the simulated world: a
// TCP server on 127.0.0.1 only, answering commands and sending the events
// the scenario's changes mean, with the quirks real clients show and
// faults on demand. The world moves only in advancePoll(), so a test can
// drive it in lockstep with the passes of the applet it serves; the
// sockets are served by a thread of the server's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "sim/clientquery/cq_session.h"
#include "sim/clientquery/cq_view.h"
#include "sim/world/world_runner.h"

namespace Murmurel::sim {

class clientQueryServer {
 public:
  // What answers on the port.
  enum class listenerKind {
    clientQuery,
    // An HTTP response at once, then the connection closes.
    http,
    // Accepts, reads, never writes.
    silent
  };
  // Where writes are cut into pieces, each sent by itself after a pause.
  enum class splitKind {
    off,
    // Pieces of a fixed number of bytes.
    bytes,
    // Between the \n and the \r of every line end.
    lineEnds,
    // After the first byte of every multi-byte UTF-8 sequence.
    insideUtf8
  };

  clientQueryServer();
  ~clientQueryServer();
  clientQueryServer(const clientQueryServer&) = delete;
  clientQueryServer& operator=(const clientQueryServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free one) and starts serving. False,
  // with `error` set, when the port cannot be had.
  bool start(uint16_t port, std::string* error = nullptr);
  uint16_t port() const { return port_; }
  // Closes every connection and the listener; waits for the thread.
  void stop();

  // As the remote-control stand-in loads one: the world resets, the setup
  // lines run, the connections close; the key and the switches stay unless
  // the scenario sets them. Nothing changes when the text does not parse.
  bool loadScenario(const std::string& text, std::string& error);
  bool loadScenarioFile(const std::string& path, std::string& error);

  // The next poll: the scenario's steps (and the random mode) change the
  // world, the late leaves go, and every connection gets the events.
  void advancePoll();
  // True when every byte received has been read and answered and all that
  // is queued is written (error lines held for the next poll excepted).
  bool quiescent();

  // Settings and faults; the scenario's "cq" lines call the same.
  void setKey(const std::string& key);
  void refuseKeys(bool on);
  void useOldGreeting(bool on);
  void setListener(listenerKind kind);
  void splitWrites(splitKind kind, std::size_t bytes = 1);
  // The pause between pieces (default 3 ms), so that each arrives alone.
  void setPiecePause(int milliseconds);
  // Closes every connection at once, without writing what is queued.
  void dropConnections();
  // Writes `bytes` more bytes (over all connections), then stops writing
  // while still reading; resumeWrites() goes on.
  void stallAfter(std::size_t bytes);
  void resumeWrites();
  // Every answer's error line waits for the next poll's events, so that
  // they come between its data and its error line.
  void holdErrorLines(bool on);
  // Clients entering different channels in one poll share one enter
  // event, each entry of another channel than the first with its own
  // cfid, ctid and reasonid.
  void mixEnterEvents(bool on);
  // Names go out as the world's own bytes, not as UTF-8; the change shows
  // at the next poll.
  void sendRawNames(bool on);

  // What the world is now (a copy), and what was done to it.
  simWorld world() const;
  std::vector<simTab> tabs() const;
  int32_t viewedTab() const;
  int64_t polls() const;
  // "clientupdate schandlerid=N key=value ..." for every update applied.
  std::vector<std::string> clientUpdates() const;
  std::size_t connections() const;
  int64_t accepted() const;

 private:
  struct connection;

  void serve();
  // Accepts, reads and answers, writes what may be written: under mutex_.
  void serviceLocked(std::chrono::steady_clock::time_point now);
  void acceptLocked();
  void readLocked(connection& c);
  void writeLocked(connection& c, std::chrono::steady_clock::time_point now);
  std::size_t pieceLength(const std::string& out) const;
  // The events of what changed since the last call, to every connection.
  void announceLocked(const std::vector<command>& notes);
  void applyNotesLocked(std::vector<command>& notes);
  void wake();
  void wakeLocked();

  mutable std::mutex mutex_;
  simWorldRunner runner_;
  cqSettings settings_;
  // The world as last announced to the connections.
  worldView views_;
  std::vector<std::string> updates_;
  std::vector<std::unique_ptr<connection>> connections_;
  int64_t accepted_ = 0;

  listenerKind listenerKind_ = listenerKind::clientQuery;
  splitKind split_ = splitKind::off;
  std::size_t splitBytes_ = 1;
  int piecePauseMs_ = 3;
  std::optional<std::size_t> stallBudget_;
  bool holdErrors_ = false;
  bool rawNames_ = false;
  bool mixedEnters_ = false;

  platform::Socket listener_;
  platform::Socket wakeSend_;
  platform::Socket wakeReceive_;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace Murmurel::sim
