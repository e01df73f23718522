#include "app/configure_callback.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lcdclient/LcdClient.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/ts_link.h"
#include "tests/support/lcd_manager_sandbox.h"

namespace Murmurel::test {

namespace {

using Murmurel::configureCallback;
using Murmurel::tsLink;
using platform::MessageAnswer;

const std::u16string kSettingsKey = u"Software\\Murmurel\\";

class AnswersGiven : public platform::DialogResponder {
 public:
  explicit AnswersGiven(std::vector<MessageAnswer> answers) : answers_(std::move(answers)) {
    platform::SetDialogResponderForTesting(this);
  }
  ~AnswersGiven() override { platform::SetDialogResponderForTesting(nullptr); }
  MessageAnswer Answer(const platform::MessageBoxRequest&) override {
    return asked < answers_.size() ? answers_[asked++] : MessageAnswer::Closed;
  }
  std::size_t asked = 0;

 private:
  std::vector<MessageAnswer> answers_;
};

// The registry (the manager's registration and the settings key) and the
// TeamSpeak stand-in, fresh for each test.
class ConfigureCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
    ASSERT_TRUE(sim.loaded());
    sim.reset();
    link = std::make_unique<tsLink>();
  }
  void TearDown() override {
    link.reset();
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
  }

  LcdManagerSandbox manager;
  Murmurel::sim::control sim;
  std::unique_ptr<tsLink> link;
};

// The real path: registered through the client layer's connect, called by
// the stand-in manager on a thread of its own, in its calling convention.
TEST_F(ConfigureCallback, TheManagerCallsItAndTheAnswersChangeTheLinksSettings) {
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  LcdConnectRecord record{};
  record.friendlyName = u"Murmurel";
  record.flagA = 1;
  record.flagB = 1;
  record.configCallback = configureCallback;
  record.configContext = link.get();
  ASSERT_EQ(LcdClientConnect(&record), kLcdSuccess);

  AnswersGiven answers({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::No,
                        MessageAnswer::Yes});
  EXPECT_EQ(manager.control().callConfigure(), std::optional<uint32_t>(0));
  EXPECT_EQ(answers.asked, 4u);
  EXPECT_TRUE(link->settings.hideWhenTSClosed);
  EXPECT_TRUE(link->settings.showUserPerms);
  EXPECT_FALSE(link->settings.showAgedSpeakers);
  EXPECT_TRUE(link->settings.trackServerUsers);
  EXPECT_TRUE(link->settings.registerCallback);
  auto key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  auto aged = key.Query(u"HideAgedSpeakers");
  ASSERT_TRUE(aged.has_value());
  EXPECT_EQ(aged->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  LcdClientDisconnect(static_cast<int32_t>(record.connection));
}

TEST_F(ConfigureCallback, CancelChangesNothingAndTheResultIsStillZero) {
  AnswersGiven answers({MessageAnswer::Yes, MessageAnswer::Cancel});
  EXPECT_EQ(configureCallback(3, link.get()), 0u);
  EXPECT_EQ(answers.asked, 2u);
  EXPECT_FALSE(link->settings.hideWhenTSClosed);
  EXPECT_TRUE(link->settings.showAgedSpeakers);
}

TEST_F(ConfigureCallback, NoContextAsksNothing) {
  AnswersGiven answers({MessageAnswer::Yes});
  EXPECT_EQ(configureCallback(0, nullptr), 0u);
  EXPECT_EQ(answers.asked, 0u);
}

}  // namespace

}  // namespace Murmurel::test
