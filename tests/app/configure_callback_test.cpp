#include "app/configure_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ts_link_start.h"
#include "lcdclient/LcdClient.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/ts_link.h"
#include "tests/support/lcd_manager_sandbox.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

using Murmurel::configureCallback;
using Murmurel::configureCallbackScope;
using Murmurel::tsLink;
using platform::MessageAnswer;

const std::u16string kSettingsKey(Murmurel::kSettingsKeyPath);

// Gives the answers in order, then Closed once they run out; asked stops at the number of answers.
// The destructor takes the responder out again, so that no later box reaches a destroyed object.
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
    voicePorts.write();
    link = Murmurel::startTsLink();
  }
  void TearDown() override {
    link.reset();
    platform::DeleteRegistryKeyTree(platform::Hive::CurrentUser, kSettingsKey);
  }

  LcdManagerSandbox manager;
  ReservedVoicePorts voicePorts;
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
  // The manager hands this pointer back as the context, which has to be the open scope's link for
  // the questions to be asked.
  record.configContext = link.get();
  ASSERT_EQ(LcdClientConnect(&record), kLcdSuccess);
  configureCallbackScope open(*link);

  // In order, the answers set hideWhenTSClosed, showUserPerms, showAgedSpeakers and
  // trackServerUsers, so the single No turns showAgedSpeakers off.
  AnswersGiven answers(
      {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Yes});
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
  // The stored value has the opposite sense of the field: showAgedSpeakers false is written as
  // HideAgedSpeakers 1, a little-endian DWORD.
  EXPECT_EQ(aged->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  LcdClientDisconnect(static_cast<int32_t>(record.connection));
}

// The first answer was Yes, yet hideWhenTSClosed stays false: answers take effect together after
// the last question, not one by one. Two asked shows that Cancel also drops the remaining
// questions.
TEST_F(ConfigureCallback, CancelChangesNothingAndTheResultIsStillZero) {
  configureCallbackScope open(*link);
  AnswersGiven answers({MessageAnswer::Yes, MessageAnswer::Cancel});
  EXPECT_EQ(configureCallback(3, link.get()), 0u);
  EXPECT_EQ(answers.asked, 2u);
  EXPECT_FALSE(link->settings.hideWhenTSClosed);
  EXPECT_TRUE(link->settings.showAgedSpeakers);
}

// A manager may call back after it was told to disconnect, with a context
// that is gone by then: only the open scope's tsLink is ever asked about.
TEST_F(ConfigureCallback, OnlyTheOpenScopesLinkIsAsked) {
  std::unique_ptr<tsLink> otherLink = Murmurel::startTsLink();
  tsLink& other = *otherLink;
  std::optional<configureCallbackScope> open(std::in_place, *link);
  EXPECT_FALSE(configureCallbackScope(other).isOpen()) << "two scopes open at once";
  struct {
    const char* what;
    void* context;
    bool closeFirst;
  } const cases[] = {
      {"no context", nullptr, false},
      {"another tsLink", &other, false},
      {"the link after its scope closed", link.get(), true},
  };
  for (const auto& c : cases) {
    // The closing row has to stay last. The rows before it need the scope open, so that their
    // refusal comes from the wrong context and not from a missing scope.
    if (c.closeFirst) open.reset();
    AnswersGiven answers(
        {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes});
    EXPECT_EQ(configureCallback(0, c.context), 0u) << c.what;
    EXPECT_EQ(answers.asked, 0u) << c.what;
  }
  EXPECT_FALSE(link->settings.hideWhenTSClosed);
  EXPECT_FALSE(other.settings.hideWhenTSClosed);
  EXPECT_TRUE(configureCallbackScope(*link).isOpen()) << "the closed scope's place is free again";
}

// Answers the first question only when the test lets it, to hold a call in
// flight; the rest at once.
class HeldAnswers : public platform::DialogResponder {
 public:
  HeldAnswers() { platform::SetDialogResponderForTesting(this); }
  ~HeldAnswers() override { platform::SetDialogResponderForTesting(nullptr); }
  // The wait gives up the mutex while it blocks, which lets waitUntilAsked() and release() in. One
  // condition variable serves both directions, so each side wakes all waiters and tests its own
  // flag.
  MessageAnswer Answer(const platform::MessageBoxRequest&) override {
    std::unique_lock<std::mutex> hold(mutex_);
    if (asked_++ == 0) {
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    }
    return MessageAnswer::Yes;
  }
  void waitUntilAsked() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return asked_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool released_ = false;
};

TEST_F(ConfigureCallback, ClosingWaitsForACallInFlightToEnd) {
  HeldAnswers answers;
  auto open = std::make_unique<configureCallbackScope>(*link);
  std::thread managerThread([&] { configureCallback(0, link.get()); });
  // Without this wait the closer could destroy the scope before the call has begun, and there
  // would be nothing in flight to wait for.
  answers.waitUntilAsked();
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    open.reset();
    closed = true;
  });
  // However long the user takes, the scope stays until the answers are in.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A destructor that did not wait would have set the flag within the 100 ms. A slow machine can
  // hide such a fault but cannot make correct code fail here.
  EXPECT_FALSE(closed.load());
  answers.release();
  closer.join();
  managerThread.join();
  EXPECT_TRUE(closed.load());
  EXPECT_TRUE(link->settings.hideWhenTSClosed) << "the answers reached the link before it closed";
}

}  // namespace

}  // namespace Murmurel::test
