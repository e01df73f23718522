// Private to the *_posix.cpp files: where the instance lock and the quit
// request keep their files, so that only the user who runs a copy can lock
// its name or ask it to end.
// $XDG_RUNTIME_DIR/murmurel-<name><suffix>, or without that variable
// /tmp/murmurel-<uid>/<name><suffix> (the folder made private to the user
// and checked to be theirs). Characters of the name other than ASCII
// letters, digits, '-' and '_' are written as %XXXX.
#pragma once

#include <string>

namespace Murmurel::platform {

// The file's path, or empty with the reason in `failure` (UTF-8) when the
// private folder cannot be made or is not the user's alone.
std::string PrivateFilePath(const std::u16string& name, const char* suffix, std::string& failure);

}  // namespace Murmurel::platform
