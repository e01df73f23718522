// Scenarios: a small text format that sets the simulated client up and then
// changes it poll by poll (README.md beside this file describes it). Parsing
// checks every line, so a scenario either loads whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace Murmurel::sim {

enum class commandKind {
  state,
  server,
  channel,
  user,
  join,
  leave,
  move,
  rename,
  speak,
  flags,
  privileges,
  fail,
  count,
  unterminated,
  random,
  // count players with ids from id on, "Crowd N", join channelId.
  crowd,
  // For the faces that know server tabs; the remote-control library shows
  // only the first tab, the world itself.
  tab,
  // A ClientQuery fault or setting (sim/clientquery/README.md); the other
  // faces ignore it.
  query,
  // Every connection of the query faces (ClientQuery, Remote Apps) closes
  // at once, the client running on; the remote-control library ignores it.
  drop
};

enum class tabAction { open, state, close, view };

struct command {
  commandKind kind = commandKind::state;
  clientState state = clientState::connected;
  // A player id, or a channel id for "channel"; isUser when written "user".
  int32_t id = 0;
  bool isUser = false;
  int32_t channelId = 0;
  int32_t parentId = 0;
  // A player, channel or server name, or an entry point name.
  std::string name;
  std::string text;
  int32_t channelPrivileges = 0;
  int32_t serverPrivileges = 0;
  int32_t flags = 0;
  int32_t times = 1;
  int32_t result = -5;
  int32_t count = 0;
  uint32_t seed = 0;
  bool on = false;
  bool late = false;
  // leave and move: the reason a face that tells reasons gives; -1: its
  // default.
  int32_t reason = -1;
  tabAction tab = tabAction::open;
  // The server tab a world change acts on ("on TAB COMMAND"); 1 is the
  // world itself.
  int32_t onTab = 1;
  // query: the setting ("split", "drop", ...) is in name, a word argument
  // in text, a number in count.
};

struct scenarioStep {
  int64_t poll = 0;
  command what;
};

struct scenario {
  std::vector<command> setup;
  // In file order, which is also poll order for equal polls.
  std::vector<scenarioStep> timeline;
  // After this many polls the timeline starts again at poll 1; 0: never.
  int64_t repeatEvery = 0;
};

// The 24 entry point names, which "fail" and "count" accept.
bool isEntryPointName(const std::string& name);

// False with error "line N: why" when a line does not parse.
bool parseScenario(const std::string& text, scenario& out, std::string& error);

// The whole file as bytes; false with error "cannot be read" when it cannot
// be opened.
bool readScenarioFile(const std::string& path, std::string& text, std::string& error);

}  // namespace Murmurel::sim
