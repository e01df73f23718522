// Settings that survive a crash (Linux; on Windows the registry keeps its
// own values whole): a program saving the settings over and over is killed
// with SIGKILL at random moments, a thousand times. Each time the hive
// file must be whole, exactly as the writer writes a file, and hold every
// value of one save: a save writes its six values together, in one
// replacement of the file, so no kill may leave some values of one save
// and some of another. A kill during a write leaves its temporary file;
// the next save removes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/standin/reg_file.h"
#include "settings/settings.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr int kTrials = 1000;

// In the order saveSettings writes them; "Version" (between the second
// and the third) never changes. The saver's two sets differ in all five.
const char16_t* const kFlags[] = {u"HideWhenTSClosed", u"ShowUserPerms", u"NoRegisterCallback",
                                  u"HideAgedSpeakers", u"TrackServerUsers"};
// Values as the set with every setting on writes them (off is the inverse).
const uint32_t kAllOn[] = {1, 1, 0, 0, 1};

// Files in the folder besides the hives, their locks and the saver's
// marker: what killed writers left behind.
int leftovers(const fs::path& folder) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "current_user.reg" && name != "current_user.reg.lock" && name != "saving" &&
        name != "local_machine.reg" && name != "local_machine.reg.lock") {
      ++count;
    }
  }
  return count;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What one trial left: "" when all is well, else what is wrong. `pattern`
// gets one letter per flag in write order: N as the all-on set writes it,
// F as the all-off set does; only NNNNN and FFFFF are whole saves.
std::string inspect(const std::string& text, std::string& pattern) {
  std::optional<platform::regfile::Key> root = platform::regfile::Parse(text);
  if (!root) return "the file does not read";
  if (platform::regfile::Format(*root) != text) return "the file is not whole";
  const platform::regfile::Key* key = root->Find({u"HKEY_CURRENT_USER", u"Software", u"Murmurel"});
  if (key == nullptr) return "the settings key is gone";
  const platform::regfile::NamedValue* version = key->FindValue(u"Version");
  if (version == nullptr ||
      platform::ValueAsString(version->value) != std::u16string(Murmurel::kVersionString)) {
    return "Version is lost";
  }
  pattern.clear();
  for (size_t i = 0; i < std::size(kFlags); ++i) {
    const platform::regfile::NamedValue* value = key->FindValue(kFlags[i]);
    std::optional<uint32_t> number = value ? platform::ValueAsDword(value->value) : std::nullopt;
    if (!number || *number > 1) return "a value is lost or garbled";
    pattern += *number == kAllOn[i] ? 'N' : 'F';
  }
  if (pattern.find_first_not_of(pattern[0]) != std::string::npos) {
    return "values of two saves: " + pattern;
  }
  return "";
}

TEST(SettingsCrash, KilledWhileSavingLeavesAWholeFileOfOldOrNewValues) {
  RegistrySandbox sandbox;
  const fs::path hive = platform::RegistryHiveFile(platform::Hive::CurrentUser);
  const fs::path ready = sandbox.folder().path() / "saving";
  const std::string saver = platform::ProgramDirectory() + "murmurel_settings_saver";
  ASSERT_TRUE(fs::exists(saver)) << saver;

  std::mt19937 random(20240611u);
  // A save (one file written and synced) takes about a millisecond: kills
  // within 8 ms of the start land all over the first saves, and a thousand
  // trials stay quick.
  std::uniform_int_distribution<int> delayMicroseconds(0, 8000);
  int allOn = 0;
  int allOff = 0;
  int tempFilesLeft = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Each trial starts from one whole save (all off), as the saver's
    // second set writes it.
    Murmurel::appSettings off;
    off.showUserPerms = false;
    off.hideWhenTSClosed = false;
    off.registerCallback = false;
    off.showAgedSpeakers = false;
    off.trackServerUsers = false;
    Murmurel::saveSettings(off);
    ASSERT_EQ(leftovers(sandbox.folder().path()), 0)
        << "the next save clears what a killed one left";
    fs::remove(ready);
    platform::ChildProcess child = platform::ChildProcess::Start(saver, {ready.string()});
    ASSERT_TRUE(child.IsValid());
    for (int wait = 0; wait < 4000 && !fs::exists(ready); ++wait) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(fs::exists(ready)) << "the saver did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_TRUE(child.Kill());
    ASSERT_EQ(child.WaitForExit(0), 128 + 9) << "it was still saving, so SIGKILL ended it";

    std::string pattern;
    const std::string fault = inspect(readFile(hive), pattern);
    ASSERT_EQ(fault, "") << readFile(hive);
    ++(pattern == "NNNNN" ? allOn : allOff);
    tempFilesLeft += leftovers(sandbox.folder().path());
  }
  std::printf(
      "%d kills: %d left the all-on save, %d the all-off one, %d a temporary file behind\n",
      kTrials, allOn, allOff, tempFilesLeft);
  // Kills land among saves and within writes, or the trials show nothing.
  EXPECT_GT(allOn, kTrials / 10);
  EXPECT_GT(tempFilesLeft, kTrials / 10);
}

}  // namespace

}  // namespace Murmurel::test
