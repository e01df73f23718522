// The simulated world in motion: the world, the faults planned for it, and
// the scenario or random mode that changes it poll by poll. Every face of
// the simulator (the remote-control library, the ClientQuery server, ...)
// owns one and calls advancePoll() when its protocol counts a poll, so the
// same scenario gives the same world through every face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/world/faults.h"
#include "sim/world/random_mode.h"
#include "sim/world/scenario.h"
#include "sim/world/world.h"

namespace Murmurel::sim {

// A server tab beside the first one (the world itself), for the faces that
// show tabs: a standard world under its own server name.
struct simTab {
  int32_t id = 0;
  simWorld world;
};

class simWorldRunner {
 public:
  simWorldRunner();
  simWorldRunner(simWorldRunner&&) noexcept;
  simWorldRunner& operator=(simWorldRunner&&) noexcept;
  ~simWorldRunner();

  // Back to the standard world: no faults, no scenario, no random mode,
  // poll count 0.
  void reset();
  // Resets, then runs the setup lines; the timeline starts with the next
  // poll. Nothing changes when the text does not parse.
  bool loadScenario(const std::string& text, std::string& error);
  // As loadScenario; error "cannot be read" when the file cannot.
  bool loadScenarioFile(const std::string& path, std::string& error);
  void apply(const command& c);
  void startRandom(uint32_t seed);
  void stopRandom() { random_.reset(); }
  bool randomOn() const { return random_ != nullptr; }

  // One poll: counts it, then runs the random mode (if on) and the
  // timeline steps due at it (with the repeat applied).
  void advancePoll();
  // Those planned to leave late in this poll leave now: a face calls this
  // once it has answered the poll's first question.
  void finishPoll();
  int64_t polls() const { return polls_; }
  const scenario& loaded() const { return scenario_; }

  // The world of tab `id` (1: world), or null.
  simWorld* tabWorld(int32_t id);

  simWorld world;
  faultPlan faults;
  // Tabs 2 and up, in order of opening, and the tab the user looks at.
  std::vector<simTab> tabs;
  int32_t viewedTab = 1;
  // With keepFaceNotes set (by a face that needs them), the faces' own
  // commands (query, drop) and every leave or move with a reason are kept here
  // as they apply, for the face to take; without, they are dropped.
  bool keepFaceNotes = false;
  std::vector<command> faceNotes;

 private:
  void applyTab(const command& c);
  // A tab came up connected.
  void cameUp(int32_t tab);

  scenario scenario_;
  std::unique_ptr<randomDriver> random_;
  int64_t polls_ = 0;
  bool settingUp_ = false;
};

}  // namespace Murmurel::sim
