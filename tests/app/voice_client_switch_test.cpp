// The switches of the voice client, in the test's process: /ClientQueryKey=
// stores the key and ends before anything else; /Client=ts3 leaves
// TeamSpeak 2's library alone, and with nothing on ClientQuery's port the
// page reads "TS Not Running", never the library's fallback.
#include <gtest/gtest.h>

#include <string>

#include "app/entry_point.h"
#include "platform/registry.h"
#include "platform/socket.h"
#include "settings/settings.h"
#include "tests/support/applet_fixture.h"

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
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
      .SetDword(u"ClientQueryPort", voicePorts.clientQuery());  // reserved: nothing answers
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

}  // namespace

}  // namespace Murmurel::test
