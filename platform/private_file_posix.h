// Private to the *_posix.cpp files: where the instance lock, the quit
// request and any fallback file keep their files, so that only the user who
// runs a copy can lock its name, ask it to end or read what it writes, and
// the checks that say whether a folder or an opened file is the user's own.
//
// The private folder: $XDG_RUNTIME_DIR when it passes the folder check,
// else /tmp/murmurel-<uid> (made private to the user and checked to be
// theirs). A file in it: $XDG_RUNTIME_DIR/murmurel-<name><suffix> or
// /tmp/murmurel-<uid>/<name><suffix>. Characters of the name other than
// ASCII letters, digits, '-' and '_' are written as %XXXX.
#pragma once

#include <string>

namespace Murmurel::platform {

// The file's path, or empty with the reason in `failure` (UTF-8) when no
// private folder can be made or found.
std::string PrivateFilePath(const std::u16string& name, const char* suffix, std::string& failure);

// Empty when `folder` is a folder of this user's only: a folder itself (not
// a link to one), owned by the effective user and writable by no one else.
// Otherwise why not, in a sentence for the user.
std::string FolderPrivacyProblem(const std::string& folder);

// Empty when the open file `fd` is the user's own: a regular file (with one
// name, when `oneName`), owned by the effective user and writable by no
// one else.
std::string FilePrivacyProblem(int fd, bool oneName = true);

// Tells once per process and text, on stderr and in the diagnostic log,
// that a folder was passed over for the private folder (the log is told
// again once it starts, under `topic`).
void SayFallbackOnce(const std::string& topic, const std::string& text);

// Tests only: the folder in which murmurel-<uid> is made instead of /tmp,
// so the fallback's own checks can be tried without touching the real one.
// Empty puts /tmp back.
void SetPrivateFolderBaseForTesting(const std::string& base);

}  // namespace Murmurel::platform
