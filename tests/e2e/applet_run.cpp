#include "tests/e2e/applet_run.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "sim/lcdmanager/control.h"

namespace Murmurel::test {

namespace {

void setVariable(const char* name, const std::filesystem::path& path) {
  if (path.empty()) {
    platform::SetEnvironmentValue(name, std::nullopt);
  } else {
    platform::SetEnvironmentValue(name, path.string());
  }
}

}  // namespace

std::string appletProgram() { return platform::ProgramDirectory() + MURMUREL_APPLET_FILE; }

void setRecordingFiles(const std::filesystem::path& recording, const std::filesystem::path& log) {
  setVariable("MURMUREL_LCD_RECORD", recording);
  setVariable("MURMUREL_LCD_LOG", log);
}

void setCurrentUserFile(const std::filesystem::path& file) {
  setVariable("MURMUREL_HKCU_FILE", file);
}

AppletRun::AppletRun(const RunSetup& setup) : setup_(setup) {
  const std::filesystem::path scenario = folder() / "scenario.txt";
  std::ofstream(scenario) << setup.scenario;
  setVariable("MURMUREL_TS_SCENARIO", scenario);
  setRecordingFiles(recordingFile(), logFile());
  platform::SetEnvironmentValue("MURMUREL_LCD_RECORD_ALL", std::string("1"));
  platform::SetEnvironmentValue("MURMUREL_LCD_VIEW", std::nullopt);
  if (setup.presses.empty()) {
    platform::SetEnvironmentValue("MURMUREL_LCD_PRESS", std::nullopt);
  } else {
    platform::SetEnvironmentValue("MURMUREL_LCD_PRESS", setup.presses);
  }
  // The Linux registry stand-in and instance lock; Windows ignores these.
  setCurrentUserFile(folder() / "current_user.reg");
  setVariable("MURMUREL_HKLM_FILE", folder() / "local_machine.reg");
  setVariable("XDG_RUNTIME_DIR", folder());
  // The diagnostic log of this run, on either build.
  setVariable("XDG_STATE_HOME", folder() / "state");
  setVariable("LOCALAPPDATA", folder() / "local");
  // No clientquery.ini of the machine's user: whether one is there decides
  // the page without TeamSpeak 2's library.
  setVariable("HOME", folder() / "home");
  setVariable("APPDATA", folder() / "roaming");
  platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
  // Voice clients the applet looks for answer on ports of this run's, never
  // on the user's own TeamSpeak's; a test names another port over these.
  voicePorts_.emplace();
  Murmurel::sim::lcdManagerControl::registerStandIn();
}

AppletRun::~AppletRun() {
  process_.Kill();
  // Closes the handle before the folder goes.
  process_ = platform::ChildProcess();
  // Comes after the kill, as a live applet could write the key again.
  platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
}

std::filesystem::path AppletRun::diagnosticLogFile() const {
#ifdef _WIN32
  return folder() / "local" / "Murmurel" / "murmurel.log";
#else
  return folder() / "state" / "murmurel" / "murmurel.log";
#endif
}

bool AppletRun::start() {
  process_ = platform::ChildProcess::Start(appletProgram(), setup_.arguments);
  return process_.IsValid();
}

std::vector<Murmurel::sim::textFrame> AppletRun::frames() const {
  std::vector<Murmurel::sim::textFrame> frames;
  std::ifstream in(recordingFile());
  if (!in) return frames;
  // The applet may be half-way through a frame: what reads whole is kept.
  Murmurel::sim::readTextFrames(in, frames, nullptr);
  return frames;
}

// Polls the recording every 50 ms. It is read once even with a wait of 0, and the result can hold
// more than `count` frames or, at the deadline, fewer, so callers check its size.
std::vector<Murmurel::sim::textFrame> AppletRun::waitForFrames(size_t count,
                                                               uint32_t milliseconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<Murmurel::sim::textFrame> seen = frames();
  while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = frames();
  }
  return seen;
}

std::vector<std::string> AppletRun::logLines() const {
  std::vector<std::string> lines;
  std::ifstream in(logFile());
  for (std::string line; std::getline(in, line);) {
    // With a CRLF ending the '\r' would stay on the line and break the tests' exact comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace Murmurel::test
