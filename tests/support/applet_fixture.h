// The applet's loop in the test's own process, over the real parts: the
// stand-in LCD manager behind the client layer, the TeamSpeak stand-in
// behind the binding, the facade and page as the entry point lays them
// out, and a fake clock whose sleeps are instant. Every test starts from
// the stand-in's standard world and fresh settings, as a new process would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/entry_point.h"
#include "app/main_loop.h"
#include "app/page_layout.h"
#include "lcdui/CEzLcd.h"
#include "lcdui/CLCDText.h"
#include "sim/lcdmanager/control.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"
#include "tests/support/applet_parts.h"
#include "tests/support/lcd_manager_sandbox.h"
#include "tests/support/manual_clock.h"
#include "tests/support/private_instance_lock.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/reserved_port.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

inline const std::u16string kSettingsKey(Murmurel::kSettingsKeyPath);

template <bool managerRegistered>
class AppletFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // No clientquery.ini of the machine's user: whether one is there
    // decides the page without TeamSpeak 2's library.
    platform::SetEnvironmentValue("HOME", home.path().string());
    platform::SetEnvironmentValue("APPDATA", std::nullopt);
    ASSERT_TRUE(sim.loaded());
    ASSERT_TRUE(manager().isLoaded());
    sim.reset();
  }
  void TearDown() override {
    parts.reset();
    sim.reset();
    Murmurel::setRemoteLibraryPathForTesting("");
  }

  // Builds the applet's parts; a test may change the stand-ins first.
  AppletParts& start() {
    parts = std::make_unique<AppletParts>();
    return *parts;
  }
  Murmurel::mainLoop& loop() { return *parts->loop; }
  Murmurel::sim::lcdManagerControl& manager() { return lcdManager.control(); }

  void passes(int count) {
    for (int i = 0; i < count; ++i) loop().runPass();
  }
  // Passes until the LCD is open and one pass has filled the page.
  void passesUntilShown() {
    for (int i = 0; i < 5 && !parts->lcd->IsDeviceOpen(); ++i) loop().runPass();
    ASSERT_TRUE(parts->lcd->IsDeviceOpen());
    loop().runPass();
  }

  // The priority of each frame the manager accepted from `first` on.
  std::vector<uint32_t> prioritiesFrom(size_t first) {
    std::vector<uint32_t> priorities;
    std::vector<Murmurel::sim::lcdFrameInfo> frames = manager().frames();
    for (size_t i = first; i < frames.size(); ++i) priorities.push_back(frames[i].priority);
    return priorities;
  }
  size_t frameCount() { return manager().frames().size(); }

  std::u16string objectText(size_t line) {
    return static_cast<CLCDText*>(parts->page.lines[line])->GetText();
  }
  static bool visible(CLCDBase* handle) { return handle != nullptr && handle->IsVisible() != 0; }

  // The settings key goes before the manager's sandbox, which points the
  // Linux registry at files of its own.
  SavedEnvironment environment{{"HOME", "APPDATA"}};
  TempFolder home;
  PrivateInstanceLock instanceLock;
  RegistrySandbox settings{{kSettingsKey}};
  LcdManagerSandbox lcdManager{managerRegistered};
  // In the registry the applet reads, so that it never asks the user's
  // own TeamSpeak.
  ReservedVoicePorts voicePorts;
  Murmurel::sim::control sim;
  ManualClock clock;
  std::unique_ptr<AppletParts> parts;
};

using AppletLoop = AppletFixture<true>;
using AppletLoopWithoutManager = AppletFixture<false>;

// A run of `count` equal priorities.
inline std::vector<uint32_t> repeated(uint32_t priority, size_t count) {
  return std::vector<uint32_t>(count, priority);
}

}  // namespace Murmurel::test
