// The configure callback on the manager's thread while the loop's passes
// run on the test's: the answers change the settings the passes read. Run
// under ThreadSanitizer (the linux-tsan preset) this is the race that must
// stay clean; in every build the last answers must be the ones that hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "platform/dialogs.h"
#include "settings/settings.h"
#include "tests/support/applet_fixture.h"

namespace Murmurel::test {

namespace {

// Each round of four questions is answered all Yes, the next all No.
class AlternatingAnswers : public platform::DialogResponder {
 public:
  AlternatingAnswers() { platform::SetDialogResponderForTesting(this); }
  ~AlternatingAnswers() override { platform::SetDialogResponderForTesting(nullptr); }
  platform::MessageAnswer Answer(const platform::MessageBoxRequest&) override {
    const std::size_t round = asked_++ / 4;
    return round % 2 == 0 ? platform::MessageAnswer::Yes : platform::MessageAnswer::No;
  }

 private:
  std::size_t asked_ = 0;  // only the manager's thread asks
};

TEST_F(AppletLoop, TheConfigureCallbackRacesThePassAndTheLastAnswersHold) {
  AppletParts& applet = start();
  sim.addPlayer(2, "Alice", 1);
  sim.setSpeaking(2, true);
  passesUntilShown();

  constexpr int kRounds = 9;  // the last one answers Yes
  AlternatingAnswers answers;
  std::atomic<int> answered{0};
  std::thread user([&] {
    for (int round = 0; round < kRounds; ++round) {
      if (manager().callConfigure() == std::optional<uint32_t>(0)) ++answered;
    }
  });
  int passesDuring = 0;
  while (answered.load() < kRounds && passesDuring < 100000) {
    loop().runPass();
    ++passesDuring;
  }
  user.join();
  loop().runPass();

  EXPECT_EQ(answered.load(), kRounds);
  EXPECT_GT(passesDuring, 0);
  const Murmurel::appSettings& now = applet.link->settings;
  EXPECT_TRUE(now.hideWhenTSClosed);
  EXPECT_TRUE(now.showUserPerms);
  EXPECT_TRUE(now.showAgedSpeakers);
  EXPECT_TRUE(now.trackServerUsers);
  Murmurel::appSettings saved;
  ASSERT_TRUE(Murmurel::loadSettings(saved));
  EXPECT_TRUE(saved.hideWhenTSClosed);
  EXPECT_TRUE(saved.trackServerUsers);
}

}  // namespace

}  // namespace Murmurel::test
