// The switches the installer runs before it replaces or removes the
// program, against a copy of the applet running in this process: "/Quit
// /Wait" returns only once that copy has ended, and "/Uninstall" also
// forgets "Start with Windows", but only for this very program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/entry_point.h"
#include "app/setup_switches.h"
#include "app/tray_controller.h"
#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

// On the system's clock: the copy and the waiting switch run side by side,
// and with the fixture's instant sleeps the wait's ten seconds of looks
// could pass before the copy's thread has read its quit request.
class SetupSwitches : public AppletLoop {
 protected:
  void SetUp() override {
    AppletLoop::SetUp();
    platform::SetClockForTesting(nullptr);
  }
};

// The applet on a thread of its own, until something ends it.
class RunningCopy {
 public:
  RunningCopy() {
    hooks.logFolder = logs.path().string();
    hooks.beforePass = [this](uint64_t) { passes++; };
    thread = std::thread([this] {
      Murmurel::runApplet("", hooks);
      ended = true;
    });
    // Running once its passes are.
    for (int i = 0; i < 2000 && passes.load() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~RunningCopy() {
    if (!thread.joinable()) return;
    Murmurel::runApplet("/Quit /Wait", {});
    thread.join();
  }
  TempFolder logs;
  Murmurel::appletTestHooks hooks;
  std::atomic<uint64_t> passes{0};
  std::atomic<bool> ended{false};
  std::thread thread;
};

std::optional<std::u16string> runValue() {
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kRunKeyPath);
  std::optional<platform::RegistryValue> value = key.Query(kRunValueName);
  return value ? platform::ValueAsString(*value) : std::nullopt;
}

TEST_F(SetupSwitches, QuitWaitReturnsOnlyOnceTheRunningCopyHasEnded) {
  for (const char* commandLine : {"/Quit /Wait", "/Uninstall"}) {
    SCOPED_TRACE(commandLine);
    RunningCopy copy;
    ASSERT_GE(copy.passes.load(), 3u);
    ASSERT_FALSE(copy.ended.load());
    EXPECT_EQ(Murmurel::runApplet(commandLine, {}), 0);
    // The copy has given its lock up by then: a new copy could take it.
    platform::InstanceLock next = platform::InstanceLock::Acquire(kInstanceLockName);
    EXPECT_TRUE(next.IsHeld());
    next.Release();
    copy.thread.join();
    EXPECT_TRUE(copy.ended.load());
  }
  // With no copy running it returns at once.
  std::string failure;
  EXPECT_TRUE(Murmurel::endRunningCopy(kEndWaitMs, failure)) << failure;
}

TEST_F(SetupSwitches, UninstallForgetsStartWithWindowsOnlyForThisProgram) {
  const std::u16string ours = u"\"" + platform::ProgramFilePath() + u"\"";
  std::u16string shouted = ours;
  for (char16_t& c : shouted) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  struct Case {
    const char* name;
    std::optional<std::u16string> before;
    bool removed;
  };
  const Case cases[] = {
      {"this program", ours, true},
      {"this program, another case", shouted, true},
      {"another copy", u"\"C:\\Elsewhere\\murmurel.exe\"", false},
      {"this program unquoted", platform::ProgramFilePath(), false},
      {"none", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RegistryKey key =
        platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath);
    key.DeleteValue(kRunValueName);
    if (c.before) {
      ASSERT_TRUE(key.SetString(kRunValueName, *c.before));
    }
    key.Close();
    EXPECT_EQ(Murmurel::runApplet("/Uninstall", {}), 0);
    EXPECT_EQ(runValue(), c.removed ? std::nullopt : c.before);
    // "/Quit /Wait" leaves it, whatever it is.
    if (c.before) {
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath)
          .SetString(kRunValueName, *c.before);
      EXPECT_EQ(Murmurel::runApplet("/Quit /Wait", {}), 0);
      EXPECT_EQ(runValue(), c.before);
    }
  }
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kRunKeyPath)
      .DeleteValue(kRunValueName);
}

}  // namespace

}  // namespace Murmurel::test
