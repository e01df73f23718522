// Reading a small file whole, such as another program's settings file,
// or asking whether there is one,
// through the system's own file calls. Only a regular file on disk is
// read: a folder, a FIFO, a device or a pipe in its place is refused
// without waiting on it, and nothing past the limit is kept.
#pragma once

#include <cstddef>
#include <string>

namespace Murmurel::platform {

enum class FileReadResult {
  Read,      // `content` holds the whole file
  Missing,   // no file by that name (or a folder of the path is missing)
  NotAFile,  // something other than a regular file on disk has the name
  TooLarge,  // more than the limit (also when it grew past it while read)
  Failed,    // it exists but cannot be opened or read (rights, sharing, I/O)
};

// Reads the file at `utf8Path` into `content` when it is a regular file of
// at most `mostBytes` bytes. On any other result `content` is left as it
// was. Follows links, as opening the file by that name would.
FileReadResult ReadSmallFile(const std::string& utf8Path, std::size_t mostBytes,
                             std::string& content);

// Whether a regular file on disk has that name, links followed (nothing is
// opened or read). False for anything else, and when it cannot be told.
bool IsRegularFile(const std::string& utf8Path);

}  // namespace Murmurel::platform
