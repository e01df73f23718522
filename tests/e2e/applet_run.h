// One run of the whole applet as a process of its own, against the two
// stand-ins, for the end-to-end tests. Each run has a fresh folder with
// the TeamSpeak scenario, the LCD manager's recording of every frame and
// its log of connections; on Linux also the registry files and the
// instance lock's folder, so that runs never meet the user's. The applet
// never ends by itself: the run kills it by the process it started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "settings/settings.h"
#include "sim/lcdmanager/frame_text.h"
#include "tests/support/reserved_port.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

struct RunSetup {
  std::string scenario;  // the TeamSpeak stand-in's scenario text
  std::string presses;   // MURMUREL_LCD_PRESS, empty for none
  std::vector<std::string> arguments;
};

class AppletRun {
 public:
  // Writes the scenario, points the environment at this run's files and
  // registers the stand-in LCD manager. Starts nothing yet.
  explicit AppletRun(const RunSetup& setup);
  ~AppletRun();
  AppletRun(const AppletRun&) = delete;
  AppletRun& operator=(const AppletRun&) = delete;

  // Starts the applet with the setup's arguments; false if it did not start.
  bool start();
  platform::ChildProcess& process() { return process_; }

  // The frames recorded so far (a frame still being written is left out).
  std::vector<Murmurel::sim::textFrame> frames() const;
  // Waits until at least `count` frames are recorded or `milliseconds`
  // pass; the frames recorded by then.
  std::vector<Murmurel::sim::textFrame> waitForFrames(size_t count, uint32_t milliseconds) const;
  // The LCD manager's log: "connect ..." and "disconnect ..." lines.
  std::vector<std::string> logLines() const;

  const std::filesystem::path& folder() const { return folder_.path(); }
  std::filesystem::path recordingFile() const { return folder() / "frames.txt"; }
  std::filesystem::path logFile() const { return folder() / "lcd.log"; }
  // The applet's diagnostic log (murmurel.log in its state folder).
  std::filesystem::path diagnosticLogFile() const;

 private:
  TempFolder folder_;
  std::optional<ReservedVoicePorts> voicePorts_;
  RunSetup setup_;
  platform::ChildProcess process_;
};

// The applet's file beside this test program.
std::string appletProgram();
// Points the stand-ins of programs started from now on at these files (an
// empty path removes the variable).
void setRecordingFiles(const std::filesystem::path& recording, const std::filesystem::path& log);
// On Linux the registry stand-in's HKCU file for programs started from
// now on; the Windows registry is the prefix's own.
void setCurrentUserFile(const std::filesystem::path& file);

// The settings key as the applet leaves it.
inline const std::u16string kSettingsKey(Murmurel::kSettingsKeyPath);

}  // namespace Murmurel::test
