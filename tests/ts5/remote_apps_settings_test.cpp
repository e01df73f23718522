// Remote Apps' settings: the port read with the others (and never written),
// the key stored and read back, the client named by VoiceClient.
#include "settings/remote_apps_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "settings/settings.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

namespace {

using platform::Hive;
using platform::RegistryKey;

const std::u16string kKey = std::u16string(Murmurel::kSettingsKeyPath);

class RemoteAppsSettings : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each TEST_F, so one test's sandbox is gone before
  // the next test starts.
  RegistrySandbox sandbox{{kKey}};
};

TEST_F(RemoteAppsSettings, PortFromTheRegistryWithinRangeElseTheDefault) {
  struct {
    const char* name;
    // nullopt stands for a value that is absent, which is not the same as a stored 0; both end at
    // 5899.
    std::optional<uint32_t> dword;
    uint32_t port;
  } const cases[] = {
      {"missing", std::nullopt, 5899}, {"set", 6123u, 6123},     {"zero", 0u, 5899},
      {"too large", 70000u, 5899},      {"highest", 65535u, 65535},
  };
  for (const auto& c : cases) {
    RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
    ASSERT_TRUE(key.IsOpen());
    if (c.dword) {
      ASSERT_TRUE(key.SetDword(u"RemoteAppsPort", *c.dword));
    } else {
      // The key was created just above, so the tree is deleted again and loadSettings finds no key
      // at all.
      platform::DeleteRegistryKeyTree(Hive::CurrentUser, kKey);
    }
    appSettings settings;
    loadSettings(settings);
    EXPECT_EQ(settings.remoteAppsPort, c.port) << c.name;
  }
  // A string where a DWORD belongs is not a port.
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
  // Replaces the DWORD 65535 left by the last case. Had the string been parsed, the port would be
  // 6000 and not 5899.
  ASSERT_TRUE(key.SetString(u"RemoteAppsPort", u"6000"));
  appSettings settings;
  loadSettings(settings);
  EXPECT_EQ(settings.remoteAppsPort, 5899u);
  // Saving leaves the port alone: it is never written.
  platform::DeleteRegistryKeyTree(Hive::CurrentUser, kKey);
  // With the tree deleted first, a RemoteAppsPort found afterwards could only come from this save.
  saveSettings(settings);
  EXPECT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, kKey).Query(u"RemoteAppsPort").has_value());
}

TEST_F(RemoteAppsSettings, KeyStoredAndReadBack) {
  EXPECT_EQ(loadRemoteAppsKey(), "");
  const std::string issued = "6f1c2d3e-4a5b-4c6d-8e9f-a0b1c2d3e4f5";
  ASSERT_TRUE(storeRemoteAppsKey(issued));
  // EXPECT_TRUE reports only that the comparison failed; EXPECT_EQ would print both keys into the
  // test log.
  EXPECT_TRUE(loadRemoteAppsKey() == issued) << "the key read back differs";
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
  // Overwrites the string under the same name, so the empty result is due to the type and not to a
  // missing value.
  ASSERT_TRUE(key.SetDword(u"RemoteAppsKey", 7));
  EXPECT_EQ(loadRemoteAppsKey(), "") << "a DWORD is no key";
}

TEST(RemoteAppsChoice, VoiceClientNamesTs5InAnyCase) {
  EXPECT_EQ(parseVoiceClient(u"ts5"), voiceClientChoice::ts5);
  EXPECT_EQ(parseVoiceClient(u"TS5"), voiceClientChoice::ts5);
  EXPECT_FALSE(parseVoiceClient(u"ts6").has_value());
  // The whole string has to match: ts55 begins with ts5 and is still refused.
  EXPECT_FALSE(parseVoiceClient(u"ts55").has_value());
}

}  // namespace

}  // namespace Murmurel::test
