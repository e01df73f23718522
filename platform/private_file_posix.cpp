#include "platform/private_file_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Murmurel::platform {
namespace {

std::string FileNamePart(const std::u16string& name) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string part;
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'-' || c == u'_';
    if (plain) {
      part.push_back(static_cast<char>(c));
    } else {
      part.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) part.push_back(kDigits[(c >> shift) & 0xF]);
    }
  }
  return part;
}

std::string WithReason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// A folder only this user can write (with the file name's start), or
// empty with the reason in `failure`.
std::string PrivatePrefix(std::string& failure) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/murmurel-";
  std::string folder = "/tmp/murmurel-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = WithReason("Cannot make the lock folder " + folder, errno);
    return {};
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    failure = WithReason("Cannot look at the lock folder " + folder, errno);
    return {};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    failure = "The lock folder " + folder +
              " is not a folder of this user's only; remove it and start again";
    return {};
  }
  return folder + "/";
}

}  // namespace

std::string PrivateFilePath(const std::u16string& name, const char* suffix, std::string& failure) {
  std::string prefix = PrivatePrefix(failure);
  if (prefix.empty()) return {};
  return prefix + FileNamePart(name) + suffix;
}

}  // namespace Murmurel::platform
