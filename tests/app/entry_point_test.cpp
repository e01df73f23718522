// The whole applet in the test's process, ended by the test's pass limit:
// the single-instance guard, install mode, the icons beside the program,
// the error box and the shutdown.
#include "app/entry_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/page_layout.h"
#include "app/support_address.h"
#include "app/ts_link_start.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/registry.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

// Keeps a copy of each request, so a test can look at the boxes after runApplet() has returned,
// and answers Ok at once so that the loop's thread is not held up.
class BoxesSeen : public platform::DialogResponder {
 public:
  BoxesSeen() { platform::SetDialogResponderForTesting(this); }
  ~BoxesSeen() override { platform::SetDialogResponderForTesting(nullptr); }
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    boxes.push_back(request);
    return platform::MessageAnswer::Ok;
  }
  std::vector<platform::MessageBoxRequest> boxes;
};

// Whether a start wrote the settings (every start writes "Version"); the
// key itself holds the fixture's voice ports from the beginning.
bool settingsWritten() {
  return platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey)
      .Query(u"Version")
      .has_value();
}

// The limit is what brings runApplet() back to the test when nothing else ends the loop.
Murmurel::appletTestHooks passLimit(uint64_t passes) {
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = passes;
  return hooks;
}

// The lock refuses a second holder even within one process, so the test itself can stand for the
// first copy. The last check shows that the refused start did not release a lock it does not own.
TEST_F(AppletLoop, ASecondCopyEndsAtOnceAndMakesNothing) {
  platform::InstanceLock first = platform::InstanceLock::Acquire(Murmurel::kInstanceLockName);
  ASSERT_TRUE(first.IsHeld());
  EXPECT_EQ(Murmurel::runApplet("", passLimit(5)), 0);
  EXPECT_TRUE(manager().connections().empty());
  EXPECT_FALSE(settingsWritten());
  EXPECT_TRUE(first.IsHeld());
}

// The switch is found anywhere in the command line, even inside a longer word: "x/Installed"
// counts as well. The limit of 50 is not what ends these runs, as the poll count of 0 shows that
// the loop did not poll TeamSpeak.
TEST_F(AppletLoop, InstallModeConnectsOnceAndLeavesNoSettings) {
  for (const char* commandLine : {"/Install", "-quiet /Install now", "x/Installed"}) {
    // Forgets the connection of the command line before, so that exactly one is expected each time
    // round.
    manager().reset();
    EXPECT_EQ(Murmurel::runApplet(commandLine, passLimit(50)), 0) << commandLine;
    std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager().connections();
    ASSERT_EQ(connections.size(), 1u) << commandLine;
    EXPECT_EQ(connections[0].friendlyName, u"Murmurel by Olvane");
    EXPECT_EQ(connections[0].words[3], 0u);  // no configure callback
    EXPECT_FALSE(connections[0].connected);  // closed again
    EXPECT_LE(frameCount(), 1u);
    EXPECT_EQ(sim.pollCount(), 0);
    EXPECT_FALSE(settingsWritten()) << commandLine;
  }
}

// The switch is matched by case, so "/install" is an ordinary start: it writes the settings,
// polls, and registers a configure callback, which install mode leaves at 0.
TEST_F(AppletLoop, TheSwitchInLowerCaseRunsTheApplet) {
  EXPECT_EQ(Murmurel::runApplet("/install", passLimit(4)), 0);
  EXPECT_TRUE(settingsWritten());
  EXPECT_EQ(sim.pollCount(), 3);
  ASSERT_EQ(manager().connections().size(), 1u);
  EXPECT_NE(manager().connections()[0].words[3], 0u);
}

TEST_F(AppletLoopWithoutManager, InstallModeWithoutAManagerEndsQuietly) {
  EXPECT_EQ(Murmurel::runApplet("/Install", passLimit(50)), 0);
  EXPECT_FALSE(settingsWritten());
  // The lock can be taken again, so the early end for want of a manager gives it back too.
  EXPECT_TRUE(platform::InstanceLock::Acquire(Murmurel::kInstanceLockName).IsHeld());
}

TEST_F(AppletLoop, TheEndOfTheLoopClosesTheLcdAndReleasesTheLock) {
  EXPECT_EQ(Murmurel::runApplet("", passLimit(3)), 0);
  ASSERT_EQ(manager().connections().size(), 1u);
  EXPECT_FALSE(manager().connections()[0].connected);
  EXPECT_FALSE(manager().isInitialised());
  EXPECT_TRUE(platform::InstanceLock::Acquire(Murmurel::kInstanceLockName).IsHeld());
}

// A std::exception is shown with its own text, bad_alloc with a fixed one, and a thrown value of
// another type, here an int, as "Unknown failure". runApplet() returns 0 in all three cases.
TEST_F(AppletLoop, AFailureWithATextEndsTheLoopWithTheErrorBox) {
  struct {
    std::function<void()> fail;
    std::u16string text;
  } const cases[] = {
      {[] { throw std::runtime_error("disk on fire"); }, u"disk on fire"},
      {[] { throw std::bad_alloc(); }, u"Out of memory"},
      {[] { throw 42; }, u"Unknown failure"},
  };
  for (const auto& c : cases) {
    manager().reset();
    BoxesSeen responder;
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = 100;
    uint64_t passesRun = 0;
    hooks.beforePass = [&](uint64_t pass) {
      // Passes count from 0 and the number is noted before the throw: failing at pass 4 leaves 5,
      // far below the limit of 100, so it was the failure that ended the loop.
      passesRun = pass + 1;
      if (pass == 4) c.fail();
    };
    EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
    EXPECT_EQ(passesRun, 5u);
    ASSERT_EQ(responder.boxes.size(), 1u);
    const platform::MessageBoxRequest& box = responder.boxes[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.title,
              std::u16string(u"Murmurel Error - send screenshot to ") + Murmurel::supportAddress);
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
    EXPECT_FALSE(box.topmost);
    // The shutdown ran after the box.
    ASSERT_EQ(manager().connections().size(), 1u);
    EXPECT_FALSE(manager().connections()[0].connected);
    EXPECT_TRUE(platform::InstanceLock::Acquire(Murmurel::kInstanceLockName).IsHeld());
  }
}

// The user is still answering the settings questions (on the manager's
// thread) when a failure ends the loop: the shutdown must wait for the
// answers before it frees the tsLink they are written into.
class QuestionsOpenAtTheEnd : public platform::DialogResponder {
 public:
  // Holds a reference to the test's flag, so the flag has to be declared before this object and
  // outlive it.
  explicit QuestionsOpenAtTheEnd(const std::atomic<bool>& appletEnded) : ended_(appletEnded) {
    platform::SetDialogResponderForTesting(this);
  }
  ~QuestionsOpenAtTheEnd() override { platform::SetDialogResponderForTesting(nullptr); }
  // Called on two threads. The error box, known by its single Ok button, comes from the applet's
  // loop; the settings questions come from the thread that plays the manager. The first question
  // stays open until the error box has been shown, which puts the shutdown in the middle of the
  // questions.
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    std::unique_lock<std::mutex> hold(mutex_);
    if (request.buttons == platform::MessageButtons::Ok) {
      errorBoxShown_ = true;
      changed_.notify_all();
      return platform::MessageAnswer::Ok;
    }
    if (questions_++ == 0) {
      changed_.notify_all();
      // The wait releases the mutex, without which the error box's call could not enter to set the
      // flag.
      changed_.wait(hold, [this] { return errorBoxShown_; });
      // Time enough for a shutdown that does not wait to finish.
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      hold.lock();
      // Read after the sleep: true here would mean that runApplet() had returned while a question
      // was still open.
      answeredAfterTheEnd_ = ended_.load();
    }
    return platform::MessageAnswer::Yes;
  }
  void waitForTheFirstQuestion() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return questions_ > 0; });
  }
  int questions() {
    std::lock_guard<std::mutex> hold(mutex_);
    return questions_;
  }
  bool answeredAfterTheEnd() {
    std::lock_guard<std::mutex> hold(mutex_);
    return answeredAfterTheEnd_;
  }

 private:
  const std::atomic<bool>& ended_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int questions_ = 0;
  bool errorBoxShown_ = false;
  bool answeredAfterTheEnd_ = false;
};

// Pass 3 opens the questions on a second thread, and pass 4 throws. The error box then frees the
// first question, which dawdles for 300 ms while the shutdown has to wait for it and for the three
// that follow.
TEST_F(AppletLoop, TheShutdownWaitsForSettingsQuestionsStillOpen) {
  std::atomic<bool> appletEnded{false};
  QuestionsOpenAtTheEnd responder(appletEnded);
  std::thread user;
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = 100;
  hooks.beforePass = [&](uint64_t pass) {
    if (pass == 3) {
      user = std::thread([this] { manager().callConfigure(); });
      // Holds the loop in pass 3 until a question is open; otherwise pass 4 could throw before
      // there is anything to wait for.
      responder.waitForTheFirstQuestion();
    }
    if (pass == 4) throw std::runtime_error("failure while the questions are open");
  };
  EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
  // Set as soon as runApplet() is back and before the join, so a question still open at that
  // moment would see it.
  appletEnded = true;
  ASSERT_TRUE(user.joinable());
  user.join();
  EXPECT_FALSE(responder.answeredAfterTheEnd());
  // All four were asked, so the shutdown did not cut the series short.
  EXPECT_EQ(responder.questions(), 4);
  // The answers were saved before the end.
  auto key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  // Read from the registry because the applet's tsLink is gone by now.
  std::optional<platform::RegistryValue> hide = key.Query(u"HideWhenTSClosed");
  ASSERT_TRUE(hide.has_value());
  EXPECT_EQ(platform::ValueAsDword(*hide), 1u);
}

TEST_F(AppletLoop, IconsComeFromTheProgramsFolderWhateverTheCurrentFolder) {
  TempFolder elsewhere;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  AppletParts& applet = start();
  // Put back before the checks and before the temporary folder is removed, so the process does not
  // stay in a folder that is deleted.
  std::filesystem::current_path(before);
  EXPECT_NE(applet.page.speakerIcon, nullptr);
  EXPECT_NE(applet.page.channelIcon, nullptr);
  EXPECT_NE(applet.page.teamSpeakIcon, nullptr);
  // Only the speaker icon starts hidden.
  EXPECT_FALSE(applet.page.speakerIcon->IsVisible());
  EXPECT_TRUE(applet.page.channelIcon->IsVisible());
}

TEST_F(AppletLoop, AMissingIconIsLeftOutAndTheRestWorks) {
  TempFolder empty;
  Murmurel::pageIcons icons;
  CEzLcd lcd(Murmurel::kFriendlyName, 160, 43);
  std::u16string folder = empty.path().u16string();
  // The path's text has no separator at its end, so one is added before the folder is handed to
  // layOutPage().
  folder += static_cast<char16_t>(std::filesystem::path::preferred_separator);
  const Murmurel::pageLayout page = Murmurel::layOutPage(lcd, icons, folder);
  EXPECT_EQ(page.speakerIcon, nullptr);
  EXPECT_EQ(page.channelIcon, nullptr);
  EXPECT_EQ(page.teamSpeakIcon, nullptr);
  for (CLCDBase* line : page.lines) EXPECT_NE(line, nullptr);

  // Passes connected and not go on without the icons.
  std::unique_ptr<Murmurel::tsLink> made = Murmurel::startTsLink();
  Murmurel::tsLink& link = *made;
  Murmurel::agingUserList speakers, channelEvents, serverEvents;
  Murmurel::tsDisplayInfo info;
  // The display info holds plain pointers to these local lists, so they have to live as long as
  // the loop that uses them.
  info.speakers = &speakers;
  info.channelEvents = &channelEvents;
  info.serverEvents = &serverEvents;
  Murmurel::mainLoop loop(lcd, page, link, info);
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  for (int i = 0; i < 3; ++i) loop.runPass();
  EXPECT_EQ(loop.lineText(2), u"Alice");
  // The same loop goes from connected to not running, and a single pass is enough to change the
  // first line.
  sim.setState(Murmurel::sim::control::notRunning);
  loop.runPass();
  EXPECT_EQ(loop.lineText(0), std::u16string(Murmurel::kVersionString) + u" - TS Not Running");
}

}  // namespace

}  // namespace Murmurel::test
