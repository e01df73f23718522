// remoteapps_sim: the Remote Apps simulator as a program, for the demo and
// for murmurel.exe under Wine. It plays a scenario of the shared world
// through Remote Apps on 127.0.0.1 and prints one line per thing the
// applet did (auth, buttons, the user's state), flushed at once, so a test
// can follow it. Keys are never printed.
//
//   remoteapps_sim [--port N] [--scenario FILE] [--poll-ms N] [--seconds N]
//                  [--approval now|refuse|manual|delay=MS] [--refuse-first N]
//                  [--known-key KEY]
//                  [--style numbers|strings|recorded] [--names-in-info]
//                  [--bind mic|speaker|all]...
//                  [--split N] [--fragment N] [--pings] [--large N]
//                  [--unknown-events] [--sparse] [--reset-at POLL]
//                  [--wait-for-client]
// With --wait-for-client the polls start once a first client connected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "settings/voice_ports.h"
#include "sim/remoteapps/remote_apps_server.h"
#include "teamspeak/clients/ts2/player_flags.h"

using namespace Murmurel;
using namespace Murmurel::sim;

namespace {

// The returned 2 becomes the exit code, for a bad argument as well as for a scenario that won't
// load or a port that can't be opened.
int usage(const char* why) {
  std::fprintf(stderr, "remoteapps_sim: %s\n", why);
  return 2;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// main() compares these lines to notice a change, so only the two mute flags and the presence of a
// user count.
std::string stateOf(const simWorld& world) {
  const simPlayer* user = world.user();
  if (user == nullptr) return "user none";
  return std::string("user mic ") + ((user->flags & kFlagMicMuted) != 0 ? "muted" : "on") +
         " speaker " + ((user->flags & kFlagOutputMuted) != 0 ? "muted" : "on");
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = kDefaultRemoteAppsPort;
  std::string scenarioFile;
  int pollMs = 100;
  long seconds = 0;
  long resetAt = -1;
  bool waitForClient = false;
  remoteAppsConfig config;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. At
    // the end of the line it gives an empty string, which the numeric options turn into 0.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    if (arg == "--port") {
      port = static_cast<uint16_t>(std::atoi(value().c_str()));
    } else if (arg == "--scenario") {
      scenarioFile = value();
    } else if (arg == "--poll-ms") {
      // At least 1, so that nextPoll moves forward with each poll.
      pollMs = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--seconds") {
      seconds = std::atol(value().c_str());
    } else if (arg == "--approval") {
      std::string mode = value();
      if (mode == "now") {
        config.approval = approvalMode::atOnce;
      } else if (mode == "refuse") {
        config.approval = approvalMode::refused;
      } else if (mode == "manual") {
        config.approval = approvalMode::manual;
      } else if (mode.rfind("delay=", 0) == 0) {
        config.approval = approvalMode::delayed;
        // Skips the six characters of "delay=", so "delay=250" gives 250.
        config.approvalDelayMs = static_cast<uint32_t>(std::atol(mode.c_str() + 6));
      } else {
        return usage("--approval takes now, refuse, manual or delay=MS");
      }
    } else if (arg == "--refuse-first") {
      config.refuseFirst = static_cast<uint32_t>(std::atol(value().c_str()));
    } else if (arg == "--known-key") {
      config.knownKeys.insert(value());
    } else if (arg == "--style") {
      std::string style = value();
      // Checked first, so that the last branch of the choice below can only mean numbers.
      if (style != "numbers" && style != "strings" && style != "recorded") {
        return usage("--style takes numbers, strings or recorded");
      }
      config.style = style == "strings"    ? valueStyle::strings
                     : style == "recorded" ? valueStyle::recorded
                                           : valueStyle::numbers;
    } else if (arg == "--names-in-info") {
      config.namesInInfoOnly = true;
    } else if (arg == "--bind") {
      // The option may be repeated: "--bind mic --bind speaker" fills the map just as "--bind all"
      // does.
      std::string what = value();
      if (what == "mic" || what == "all") config.bindings["Murmurel.ToggleMic"] = boundAction::toggleMic;
      if (what == "speaker" || what == "all") {
        config.bindings["Murmurel.ToggleSpeaker"] = boundAction::toggleSpeaker;
      }
    } else if (arg == "--split") {
      config.faults.splitWritesAt = static_cast<size_t>(std::atol(value().c_str()));
    } else if (arg == "--fragment") {
      config.faults.fragmentFrames = static_cast<size_t>(std::atol(value().c_str()));
    } else if (arg == "--pings") {
      config.faults.pingBetween = true;
    } else if (arg == "--large") {
      config.faults.extraClients = static_cast<size_t>(std::atol(value().c_str()));
    } else if (arg == "--unknown-events") {
      config.faults.unknownEvents = true;
    } else if (arg == "--sparse") {
      config.faults.sparseFields = true;
    } else if (arg == "--wait-for-client") {
      waitForClient = true;
    } else if (arg == "--reset-at") {
      resetAt = std::atol(value().c_str());
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }

  // Must be set before the server is built, which takes its own copy of the config.
  config.report = say;
  simWorldRunner world;
  if (!scenarioFile.empty()) {
    std::string error;
    if (!world.loadScenarioFile(scenarioFile, error)) return usage(error.c_str());
  }
  remoteAppsServer server(world, config);
  std::string error;
  if (!server.listen(port, error)) return usage(error.c_str());
  // Prints the port really bound, which is how a caller that passed --port 0 learns it.
  say("listening on 127.0.0.1:" + std::to_string(server.port()));

  const uint32_t started = platform::TickCount();
  uint32_t nextPoll = started;
  std::string lastState = stateOf(world.world);
  // With seconds at 0 or below the loop has no end of its own. The elapsed time is an unsigned
  // difference, which stays right when the tick count wraps.
  while (seconds <= 0 || platform::TickCount() - started < static_cast<uint32_t>(seconds * 1000)) {
    uint32_t now = platform::TickCount();
    // The short wait bounds how late a due poll can start when no socket wakes the loop.
    server.pump(10, now);
    // records() includes closed connections, so the polls go on after the first client leaves.
    // Moving nextPoll along meanwhile keeps a backlog from building up, and the first poll comes
    // in the round that accepts the client.
    if (waitForClient && server.records().empty()) {
      // The signed difference survives a wrap of the tick count: with nextPoll at 0xFFFFFFF0 and
      // now at 0x10 it is 32, so the poll is due; 40 ms too early it is -40.
      nextPoll = now;
    } else if (static_cast<int32_t>(now - nextPoll) >= 0) {
      // Counts from the planned time rather than from now, so delays don't add up. At 100 ms per
      // poll, with nextPoll at 1000 and now at 1250, this round and the next two each poll once,
      // until nextPoll is 1300.
      nextPoll += static_cast<uint32_t>(pollMs);
      server.advancePoll();
      // The reset follows the poll, so events that poll has just queued are dropped with their
      // connections before any pump() could write them.
      if (world.polls() == resetAt) {
        say("reset");
        server.resetConnections();
      }
    }
    // Compared once per round, since both a button handled in pump() and a poll may change the
    // user. A change undone within the same round prints nothing, and neither does the state at
    // the start.
    std::string state = stateOf(world.world);
    if (state != lastState) say(state);
    lastState = state;
  }
  return 0;
}
