/*
 * Holds the simulated world and changes it by commands. Loading a scenario resets the state and
 * applies the setup commands at once; advancePoll then counts a poll, lets the random mode act and
 * applies the timeline commands due. Both go through apply, which picks the world of the command's
 * tab before acting. Late leaves wait in faults until finishPoll, so that call belongs after
 * advancePoll in each poll.
 */
#include "sim/world/world_runner.h"

#include <utility>

namespace Murmurel::sim {

simWorldRunner::simWorldRunner() { reset(); }
simWorldRunner::simWorldRunner(simWorldRunner&&) noexcept = default;
simWorldRunner& simWorldRunner::operator=(simWorldRunner&&) noexcept = default;
simWorldRunner::~simWorldRunner() = default;

void simWorldRunner::reset() {
  world = simWorld::standard();
  faults = faultPlan();
  tabs.clear();
  viewedTab = 1;
  faceNotes.clear();
  scenario_ = scenario();
  random_.reset();
  polls_ = 0;
}

bool simWorldRunner::loadScenario(const std::string& text, std::string& error) {
  scenario parsed;
  if (!parseScenario(text, parsed, error)) return false;
  const bool keep = keepFaceNotes;
  reset();
  keepFaceNotes = keep;
  scenario_ = std::move(parsed);
  settingUp_ = true;
  for (const command& c : scenario_.setup) apply(c);
  settingUp_ = false;
  return true;
}

bool simWorldRunner::loadScenarioFile(const std::string& path, std::string& error) {
  std::string text;
  return readScenarioFile(path, text, error) && loadScenario(text, error);
}

void simWorldRunner::startRandom(uint32_t seed) {
  random_ = std::make_unique<randomDriver>(seed);
  random_->prepare(world);
}

// For an added tab the pointer leads into tabs, so it is good only until a tab is opened or
// closed.
simWorld* simWorldRunner::tabWorld(int32_t id) {
  if (id == 1) return &world;
  for (simTab& tab : tabs) {
    if (tab.id == id) return &tab.world;
  }
  return nullptr;
}

void simWorldRunner::applyTab(const command& c) {
  simWorld* target = tabWorld(c.id);
  switch (c.tab) {
    case tabAction::open:
      if (target == nullptr) {
        tabs.push_back(simTab{c.id, simWorld::standard()});
        // Taken after push_back, which may move the tabs already there. An id that is already open
        // skips this block and only gets the new server name.
        target = &tabs.back().world;
        cameUp(c.id);
      }
      target->serverName = c.name;
      break;
    case tabAction::state:
      if (target == nullptr) break;
      // Must come before the state is overwritten: only a change to connected brings the tab to
      // the front, not connected to connected.
      if (target->state != clientState::connected && c.state == clientState::connected) cameUp(c.id);
      target->state = c.state;
      break;
    case tabAction::close:
      for (auto it = tabs.begin(); it != tabs.end(); ++it) {
        if (it->id == c.id) {
          tabs.erase(it);
          // The erased iterator is invalid, so the loop must stop. This break leaves only the
          // loop, and the check of viewedTab still runs.
          break;
        }
      }
      // The client shows another tab when the one in view closes.
      if (viewedTab == c.id) viewedTab = 1;
      break;
    case tabAction::view:
      if (target != nullptr) viewedTab = c.id;
      break;
  }
}

void simWorldRunner::cameUp(int32_t tab) {
  // The client puts a tab it just connected in front; what the scenario
  // sets up is there before anyone looks.
  if (!settingUp_) viewedTab = tab;
}

void simWorldRunner::apply(const command& c) {
  // Done before the tab is looked up, so a note is kept even when its tab is not open.
  if (keepFaceNotes && (c.kind == commandKind::query || c.kind == commandKind::drop || c.reason >= 0)) {
    faceNotes.push_back(c);
  }
  simWorld* target = tabWorld(c.onTab);
  // A change of a tab that is not open changes nothing.
  if (target == nullptr) return;
  simWorld& changed = *target;
  int32_t id = c.isUser ? changed.userId : c.id;
  // The first record of the id: move, rename, flags and privileges leave later duplicates as they
  // are, while speak and leave reach them all. Cases that add or remove players must not use this
  // pointer afterwards, since the vector may move its elements.
  simPlayer* player = changed.findPlayer(id);
  switch (c.kind) {
    case commandKind::state:
      if (changed.state != clientState::connected && c.state == clientState::connected && !tabs.empty()) {
        cameUp(1);
      }
      changed.state = c.state;
      break;
    case commandKind::server:
      changed.serverName = c.name;
      break;
    case commandKind::channel:
      changed.setChannel(c.id, c.name, c.parentId);
      break;
    case commandKind::user:
      // A new user replaces the old one, who leaves the server.
      if (c.id != changed.userId) changed.remove(changed.userId);
      changed.setUser(c.id, c.name, c.channelId);
      break;
    case commandKind::join: {
      simPlayer joining;
      joining.id = c.id;
      joining.name = c.name;
      joining.channelId = c.channelId;
      joining.channelPrivileges = c.channelPrivileges;
      joining.serverPrivileges = c.serverPrivileges;
      joining.flags = c.flags;
      changed.join(joining);
      break;
    }
    case commandKind::leave:
      // Only the first tab has a poll to leave late after.
      if (c.late && c.onTab == 1) {
        // The id is already resolved here, so a late leave of the user still means this player if
        // another becomes the user before finishPoll.
        faults.lateLeaves.push_back(id);
      } else {
        changed.remove(id);
      }
      break;
    case commandKind::move:
      if (player != nullptr) player->channelId = c.channelId;
      break;
    case commandKind::rename:
      if (player != nullptr) player->name = c.name;
      break;
    case commandKind::speak:
      changed.setSpeaking(id, c.on);
      break;
    case commandKind::flags:
      if (player != nullptr) player->flags = c.flags;
      break;
    case commandKind::privileges:
      if (player != nullptr) {
        player->channelPrivileges = c.channelPrivileges;
        player->serverPrivileges = c.serverPrivileges;
      }
      break;
    case commandKind::fail:
      faults.failNext(c.name, c.times, c.result, c.text);
      break;
    case commandKind::count:
      faults.overrideCount(c.name, c.count);
      break;
    case commandKind::unterminated:
      faults.unterminatedError = c.on;
      break;
    case commandKind::random:
      startRandom(c.seed);
      break;
    case commandKind::crowd:
      changed.players.reserve(changed.players.size() + static_cast<std::size_t>(c.count));
      for (int32_t i = 0; i < c.count; ++i) {
        simPlayer joining;
        // Ids run on from c.id: id 100 with count 3 gives "Crowd 100" to "Crowd 102".
        joining.id = c.id + i;
        joining.name = "Crowd " + std::to_string(joining.id);
        joining.channelId = c.channelId;
        changed.join(joining);
      }
      break;
    case commandKind::tab:
      applyTab(c);
      break;
    case commandKind::query:
    case commandKind::drop:
      break;
  }
}

void simWorldRunner::advancePoll() {
  ++polls_;
  // Runs before the timeline, so a scenario step due in the same poll has the last word.
  if (random_) random_->step(world, faults);
  if (scenario_.timeline.empty()) return;
  int64_t at = polls_;
  // Maps the count onto 1 .. repeatEvery: with 5, poll 5 gives 4 % 5 + 1 = 5 and poll 6 gives 5 %
  // 5 + 1 = 1. Steps set for a poll above repeatEvery are then not reached.
  if (scenario_.repeatEvery > 0) at = (polls_ - 1) % scenario_.repeatEvery + 1;
  for (const scenarioStep& step : scenario_.timeline) {
    if (step.poll == at) apply(step.what);
  }
}

void simWorldRunner::finishPoll() {
  for (int32_t id : faults.lateLeaves) world.remove(id);
  // Cleared so that the next finishPoll does not remove a player who joined again under the same
  // id.
  faults.lateLeaves.clear();
}

}  // namespace Murmurel::sim
