/*
 * Builds the paths of the user's private files and checks folders and open files for privacy.
 * PrivateFilePath encodes the name, then PrivatePrefix tries XDG_RUNTIME_DIR and falls back to a
 * folder under g_base; FolderPrivacyProblem judges both. The checks return empty for success,
 * whereas the path functions return empty for failure and put the reason in `failure`.
 */
#include "platform/private_file_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"

namespace Murmurel::platform {
namespace {

// Encodes the name so that it cannot hold a slash or a dot and so cannot lead out of the folder.
// '%' is encoded too, which keeps different names apart: "a/b" becomes "a%002Fb".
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

std::string OwnerAndMode(const struct stat& info) {
  char text[64];
  std::snprintf(text, sizeof text, "owner %u, mode %04o", static_cast<unsigned>(info.st_uid),
                static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

std::mutex g_baseMutex;
std::string g_base = "/tmp";

std::string OwnFolder() {
  std::lock_guard<std::mutex> hold(g_baseMutex);
  return g_base + "/murmurel-" + std::to_string(geteuid());
}

// A folder only this user can write (with the file name's start), or
// empty with the reason in `failure`. XDG_RUNTIME_DIR is only a hint: a
// shared folder there would let others plant or remove our files.
// `file` is the file wanted in it, for tests that make these calls fail.
std::string PrivatePrefix(const std::string& file, std::string& failure) {
  // A relative value would depend on the current folder, so two copies could look in different
  // places; it is passed over without a message.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const std::string problem =
        InjectedFailure(InjectedCall::PrivateFolder, std::string(runtime) + "/murmurel-" + file)
            ? WithReason("cannot look at " + std::string(runtime), EACCES)
            : FolderPrivacyProblem(runtime);
    if (problem.empty()) return std::string(runtime) + "/murmurel-";
    SayFallbackOnce("private folder", "XDG_RUNTIME_DIR is not used: " + problem +
                                          "; the lock and the quit request go to " + OwnFolder() +
                                          " instead");
  }
  std::string folder = OwnFolder();
  // EEXIST is accepted because the folder stays from earlier runs. In a shared base another user
  // may have made it first, so its ownership is settled by the check further down.
  if (InjectedFailure(InjectedCall::PrivateFolder, folder + "/" + file)
          ? (errno = ENOSPC, true)
          : (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
    failure = WithReason("Cannot make the lock folder " + folder, errno);
    return {};
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    failure = WithReason("Cannot look at the lock folder " + folder, errno);
    return {};
  }
  if (!FolderPrivacyProblem(folder).empty()) {
    failure = "The lock folder " + folder +
              " is not a folder of this user's only; remove it and start again";
    return {};
  }
  return folder + "/";
}

}  // namespace

std::string FolderPrivacyProblem(const std::string& folder) {
  struct stat info {};
  // lstat rather than stat, so that a link is seen as a link; stat would describe its target, and
  // the link could be pointed elsewhere later.
  if (lstat(folder.c_str(), &info) != 0) return WithReason("cannot look at " + folder, errno);
  if (S_ISLNK(info.st_mode)) return folder + " is a link";
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "the folder " + folder + " is not this user's only (" + OwnerAndMode(info) + ")";
  }
  return {};
}

std::string FilePrivacyProblem(int fd, bool oneName) {
  // Asks about the descriptor, not a path, so the answer holds for the file really opened even if
  // the path is replaced meanwhile.
  struct stat info {};
  if (fstat(fd, &info) != 0) return WithReason("cannot look at the file", errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "not this user's only (" + OwnerAndMode(info) + ")";
  // With a second hard link, writing here would also change a file known under another name.
  if (oneName && info.st_nlink != 1) return "a file with more than one name";
  return {};
}

void SayFallbackOnce(const std::string& topic, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    // The inner block ends the lock before LogState, which runs on every call, not just for a new
    // text.
    std::lock_guard<std::mutex> hold(mutex);
    if (said.insert(text).second) std::fprintf(stderr, "murmurel: %s\n", text.c_str());
  }
  LogState(topic, text);
}

void SetPrivateFolderBaseForTesting(const std::string& base) {
  std::lock_guard<std::mutex> hold(g_baseMutex);
  g_base = base.empty() ? "/tmp" : base;
}

std::string PrivateFilePath(const std::u16string& name, const char* suffix, std::string& failure) {
  const std::string file = FileNamePart(name) + suffix;
  std::string prefix = PrivatePrefix(file, failure);
  if (prefix.empty()) return {};
  return prefix + file;
}

}  // namespace Murmurel::platform
