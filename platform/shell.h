// Handing things to the desktop: the default browser at one of our own
// local pages, Explorer at a folder, and the program's own path (for the
// user's Run key). Each may take a while (the shell starts programs), so
// callers keep them off the applet's pass.
//
// Windows: ShellExecuteW on a thread with COM initialised, as the shell
// asks. Linux: a stand-in that starts nothing and only records the last
// target (LastShellTargetForTesting), since no desktop is assumed.
#pragma once

#include <cstdint>
#include <string>

namespace Murmurel::platform {

// Opens http://127.0.0.1:PORT/ in the default browser. The address is
// made here from the number alone, so no outside text reaches the shell.
// False, with a sentence in `failure`, when the shell cannot.
bool OpenLocalPage(uint16_t port, std::string& failure);
// Opens a folder (UTF-8 path, which must exist) in the file manager.
bool OpenFolder(const std::string& folder, std::string& failure);

// The full path of the running program as the system knows it (UTF-16);
// empty when it cannot be told, with the system's reason in `failure`
// when given.
std::u16string ProgramFilePath(std::string* failure = nullptr);

// Tests: make the next calls fail as the shell would (true), or not.
void SetShellFailureForTesting(bool fail);
// The stand-in's record of the last target opened (the address or the
// folder); on Windows, the last one handed to the shell.
std::string LastShellTargetForTesting();

}  // namespace Murmurel::platform
