// One ClientQuery connection's protocol, without its socket: the greeting,
// the key gate, the commands and their answers, the events it registered
// for. The server feeds it the bytes that came and writes what it answers;
// world changes it makes (clientupdate) go into the shared world and come
// back to every connection as events, like every other change.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/clientquery/cq_text.h"
#include "sim/clientquery/cq_view.h"
#include "sim/world/world_runner.h"

namespace Murmurel::sim {

// Lines end as the client ends them: LF, then CR.
constexpr std::string_view kLineEnd = "\n\r";
// Longer command lines close the connection.
constexpr std::size_t kMaxCommandLine = 16 * 1024;

struct cqSettings {
  // The key auth accepts.
  std::string key = "SIMK-EY00-0000-0000";
  // Every key is refused, even the right one.
  bool refuseKeys = false;
  // The greeting of clients before keys existed: three lines, no auth
  // (and no key gate).
  bool oldGreeting = false;
};

// What the connection's shared state is: the world with its tabs, the
// views last announced (equal to the world between changes), the settings,
// and the log of clientupdate commands the simulator was sent.
struct cqShared {
  simWorldRunner& runner;
  const worldView& views;
  const cqSettings& settings;
  std::vector<std::string>& updates;
};

// One answer: its data lines and its error line, each with line ends.
struct cqReply {
  std::string data;
  std::string error;
};

class cqSession {
 public:
  explicit cqSession(int32_t selectedTab) : selected_(selectedTab) {}

  std::string greeting(const cqSettings& settings) const;
  // Takes the bytes that came; the answers of every whole line go to
  // `replies`. False when the connection must close: a line longer than
  // kMaxCommandLine, or quit (whose answer is in replies).
  bool receive(std::string_view bytes, cqShared& shared, std::vector<cqReply>& replies);
  // Whether the connection registered for this event.
  bool wants(const cqEvent& event) const;
  // True when the last command changed the world.
  bool changedWorld() const { return changed_; }
  bool authenticated() const { return authenticated_; }
  int32_t selectedTab() const { return selected_; }
  std::size_t buffered() const { return partial_.size(); }

 private:
  cqReply handle(const std::string& line, cqShared& shared, bool& close);
  cqReply answer(const cqCommand& command, cqShared& shared, bool& close);
  cqReply clientUpdate(const cqCommand& command, cqShared& shared);

  int32_t selected_;
  bool authenticated_ = false;
  bool changed_ = false;
  std::string partial_;
  // (tab, event name); tab 0 and name "any" stand for all.
  std::set<std::pair<int32_t, std::string>> registered_;
};

}  // namespace Murmurel::sim
