// The switches of the voice client, in the test's process: /ClientQueryKey=
// stores the key and ends before anything else; /Client=ts3 leaves
// TeamSpeak 2's library alone, and with nothing on ClientQuery's port the
// page reads "TS Not Running", never the library's fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/entry_point.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "settings/settings.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

Murmurel::appletTestHooks passLimitOf(uint64_t count) {
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = count;
  return hooks;
}

TEST_F(AppletLoop, TheClientQueryKeySwitchStoresTheKeyAndEnds) {
  EXPECT_EQ(Murmurel::runApplet("/ClientQueryKey=ABCD-1234-EFGH", passLimitOf(5)), 0);
  EXPECT_EQ(Murmurel::readClientQueryKey(), u"ABCD-1234-EFGH");
  EXPECT_TRUE(manager().connections().empty());
  EXPECT_EQ(sim.pollCount(), 0);
  // Only the key: no other value of a first start.
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  EXPECT_FALSE(key.Query(u"Version").has_value());
}

TEST_F(AppletLoop, TheClientSwitchChoosesClientQueryAndLeavesTheLibraryAlone) {
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
      .SetDword(u"ClientQueryPort", voicePorts.clientQuery());  // reserved: nothing answers
  // The library would say the client runs; it is not asked.
  EXPECT_EQ(Murmurel::runApplet("/Client=ts3", passLimitOf(6)), 0);
  EXPECT_EQ(sim.pollCount(), 0);
  std::vector<Murmurel::sim::lcdFrameInfo> frames = manager().frames();
  ASSERT_FALSE(frames.empty());
}

TEST_F(AppletLoop, WithTheLibraryMissingAndNothingOnThePortAutoShowsTheFallback) {
  platform::RegistryKey ours =
      platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
  // The fixture's reserved ports: nothing answers there.
  ours.SetDword(u"ClientQueryPort", voicePorts.clientQuery());
  ours.SetDword(u"RemoteAppsPort", voicePorts.remoteApps());
  ours.Close();
  Murmurel::setRemoteLibraryPathForTesting(platform::ProgramDirectory() + "no-such-library");
  AppletParts& applet = start();
  passesUntilShown();
  EXPECT_STREQ(applet.link->client().name(), "none");
  EXPECT_EQ(objectText(0), std::u16string(Murmurel::kVersionString) + u" - TSremote.dll error");

  // With ClientQuery the same: its page, not the fallback.
  parts.reset();
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
      .SetString(u"VoiceClient", u"ts3");
  AppletParts& ts3 = start();
  passesUntilShown();
  EXPECT_EQ(objectText(0), std::u16string(Murmurel::kVersionString) + u" - TS Not Running");
  EXPECT_EQ(ts3.info.connection, Murmurel::connectionState::notRunning);
  EXPECT_EQ(objectText(3), u"");
}

// Without TeamSpeak 2's library and with nothing answering, the fallback
// page only where nothing says a newer client is used; with a sign, what
// is true: it does not run, and the hide rule hides that.
TEST_F(AppletLoop, WithTheLibraryMissingASignOfANewerClientShowsTSNotRunning) {
  // The fixture's HOME, where the client's folder is looked for.
  Murmurel::setRemoteLibraryPathForTesting(platform::ProgramDirectory() + "no-such-library");
  struct Case {
    const char* sign;
    std::function<void()> make;
    const char16_t* line1;
  };
  const Case cases[] = {
      {"none", [] {}, u" - TSremote.dll error"},
      {"clientquery.ini without a key",
       [&] {
         std::filesystem::create_directories(home.path() / ".ts3client");
         std::ofstream(home.path() / ".ts3client" / "clientquery.ini") << "[general]\n";
       },
       u" - TS Not Running"},
      {"a stored ClientQuery key",
       [] {
         platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
             .SetString(u"ClientQueryKey", u"ABCD-1234");
       },
       u" - TS Not Running"},
      {"a stored Remote Apps key",
       [] {
         platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
             .SetString(u"RemoteAppsKey", u"issued-key");
       },
       u" - TS Not Running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    std::filesystem::remove_all(home.path() / ".ts3client");
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
    platform::RegistryKey ours =
        platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey);
    ours.SetDword(u"ClientQueryPort", voicePorts.clientQuery());
    ours.SetDword(u"RemoteAppsPort", voicePorts.remoteApps());
    ours.SetDword(u"HideWhenTSClosed", 1);
    ours.Close();
    c.make();
    parts.reset();
    AppletParts& applet = start();
    passesUntilShown();
    const size_t first = frameCount();
    passes(2);
    EXPECT_EQ(objectText(0), std::u16string(Murmurel::kVersionString) + c.line1);
    const bool fallback = std::u16string(c.line1) == u" - TSremote.dll error";
    EXPECT_EQ(applet.info.connection, fallback ? Murmurel::connectionState::libraryNotBound
                                               : Murmurel::connectionState::notRunning);
    // The fallback stays on the page at alert priority; "TS Not Running"
    // is hidden, as the setting asks.
    EXPECT_EQ(prioritiesFrom(first), repeated(fallback ? 0x800000FFu : 0u, 2));
  }
}

}  // namespace

}  // namespace Murmurel::test
