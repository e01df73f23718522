// The diagnostic log: a short text file of what the program found and
// decided (what it loaded or why not, connections and their codes, fatal
// errors), one line per change of state. Writing happens on a thread of its
// own, so a slow, full or read-only disk never holds up or fails a caller:
// lines are queued (a bounded queue; a full one drops lines and says how
// many), and a line that cannot be written is lost, nothing else.
//
// Bounded: a file is rotated to `<file>.1` before it would pass 128 KiB,
// so the two together stay below 256 KiB. Lines are cut at 1000 bytes,
// control characters become spaces.
//
// Every function may be called from any thread, at any time; lines logged
// while no log is started are dropped.
#pragma once

#include <string>
#include <string_view>

namespace Murmurel::platform {

inline constexpr size_t kLogFileLimit = 128 * 1024;
inline constexpr size_t kLogLineLimit = 1000;
inline constexpr char kLogFileName[] = "murmurel.log";

// Where the log goes: %LOCALAPPDATA%\Murmurel on Windows,
// $XDG_STATE_HOME/murmurel (~/.local/state/murmurel) on Linux. UTF-8; empty
// when the system names no such folder.
std::string DefaultLogFolder();

// Starts logging into `folder` (UTF-8, made if missing) as murmurel.log.
// A folder that cannot be made or written is not an error for the caller:
// the lines are then lost. Starting while started changes nothing.
void StartDiagnosticLog(const std::string& folder);
// Writes what is queued, then ends the writer; a later Start begins again.
void StopDiagnosticLog();
// Waits until every line queued so far has been written or given up.
void FlushDiagnosticLog();

// One line of UTF-8 text; the time (UTC) goes in front.
void LogLine(std::string_view text);
// A line only when `text` differs from the last one logged for `topic`, so
// a caller may report its state as often as it likes: one line per change.
void LogState(std::string_view topic, std::string_view text);

// The log's current file (folder and name), empty while not started.
std::string DiagnosticLogFile();

}  // namespace Murmurel::platform
