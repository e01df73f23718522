// What a start does to the settings hive on Linux, watched through the
// kernel (inotify): the file is opened for reading once and replaced at
// most once, and not at all when the save would write what it holds.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/ts_link_start.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "teamspeak/ts_link.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opens of the file and renames onto it in its folder, from the moment it
// is made to the call of count(). Closes are watched too, though not
// counted: the kernel merges an event with an identical one right before
// it, and a close between two opens keeps them apart.
class HiveWatch {
 public:
  explicit HiveWatch(const fs::path& file) : name_(file.filename().string()) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watch_ = inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN | IN_CLOSE | IN_MOVED_TO);
  }
  ~HiveWatch() { close(fd_); }
  bool ok() const { return fd_ >= 0 && watch_ >= 0; }
  void count(int& opens, int& replacements) {
    opens = replacements = 0;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) {
          if (event->mask & IN_OPEN) ++opens;
          if (event->mask & IN_MOVED_TO) ++replacements;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_ = -1;
  int watch_ = -1;
};

// The version as the settings store it.
const std::string kVersion = platform::Utf16ToUtf8(Murmurel::kVersionString);

// Exactly what a first start leaves, as a new user would find it.
const std::string kFirstStartHive =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
    "\"HideWhenTSClosed\"=dword:00000000\n"
    "\"ShowUserPerms\"=dword:00000000\n"
    "\"Version\"=\"" +
    kVersion +
    "\"\n"
    "\"NoRegisterCallback\"=dword:00000000\n"
    "\"HideAgedSpeakers\"=dword:00000000\n"
    "\"TrackServerUsers\"=dword:00000000\n"
    "\n";

// TeamSpeak 2's library alone: what a start reads and writes is the same
// for every client, and this one opens no socket.
const std::optional<Murmurel::voiceClientChoice> kLibraryOnly = Murmurel::voiceClientChoice::ts2;

class SettingsStart : public ::testing::Test {
 protected:
  fs::path hive() const { return platform::RegistryHiveFile(platform::Hive::CurrentUser); }
  RegistrySandbox sandbox;
};

TEST_F(SettingsStart, AFirstStartReadsOnceAndWritesOnce) {
  HiveWatch watch(hive());
  ASSERT_TRUE(watch.ok());
  { auto start = Murmurel::startTsLink(kLibraryOnly); }
  int opens = 0;
  int replacements = 0;
  watch.count(opens, replacements);
  EXPECT_EQ(readFile(hive()), kFirstStartHive);
  EXPECT_EQ(opens, 0) << "nothing to read yet: the open finds no file";
  EXPECT_EQ(replacements, 1);
}

// A start over the hive a user has: the user's values, another key and a
// value of another program's stay byte for byte, and nothing is written.
TEST_F(SettingsStart, AStartThatChangesNothingWritesNothing) {
  const std::string users =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
      "\"HideWhenTSClosed\"=dword:00000001\n"
      "\"ShowUserPerms\"=dword:00000001\n"
      "\"Version\"=\"" +
      kVersion +
      "\"\n"
      "\"NoRegisterCallback\"=dword:00000000\n"
      "\"HideAgedSpeakers\"=dword:00000001\n"
      "\"TrackServerUsers\"=dword:00000001\n"
      "\"MirrorPort\"=dword:0000a8a8\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"Kept\"=\"as it is\"\n"
      "\n";
  std::ofstream(hive(), std::ios::binary) << users;
  struct stat before {};
  ASSERT_EQ(stat(hive().c_str(), &before), 0);
  HiveWatch watch(hive());
  ASSERT_TRUE(watch.ok());
  {
    auto start = Murmurel::startTsLink(kLibraryOnly);
    EXPECT_TRUE(start->settings.showUserPerms);
    EXPECT_FALSE(start->settings.showAgedSpeakers);
    EXPECT_EQ(start->settings.mirrorPort, 43176u);
  }
  int opens = 0;
  int replacements = 0;
  watch.count(opens, replacements);
  EXPECT_EQ(readFile(hive()), users);
  struct stat after {};
  ASSERT_EQ(stat(hive().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(replacements, 0);
}

// A value that must be rewritten (an older version's text, a flag that is
// not a DWORD) makes the one write, with every value of the save in it.
TEST_F(SettingsStart, AStartThatChangesAValueWritesOnce) {
  std::ofstream(hive(), std::ios::binary) << "Windows Registry Editor Version 5.00\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
                                             "\"HideWhenTSClosed\"=\"yes\"\n"
                                             "\"Version\"=\"Murmurel 1.08\"\n"
                                             "\n";
  HiveWatch watch(hive());
  ASSERT_TRUE(watch.ok());
  { auto start = Murmurel::startTsLink(kLibraryOnly); }
  int opens = 0;
  int replacements = 0;
  watch.count(opens, replacements);
  // Values that were there keep their places, new ones follow.
  EXPECT_EQ(readFile(hive()),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
            "\"HideWhenTSClosed\"=dword:00000000\n"
            "\"Version\"=\"" +
                kVersion +
                "\"\n"
                "\"ShowUserPerms\"=dword:00000000\n"
                "\"NoRegisterCallback\"=dword:00000000\n"
                "\"HideAgedSpeakers\"=dword:00000000\n"
                "\"TrackServerUsers\"=dword:00000000\n"
                "\n");
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(replacements, 1);
}

}  // namespace

}  // namespace Murmurel::test
