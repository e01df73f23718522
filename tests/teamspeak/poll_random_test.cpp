// Many polls against the stand-in's random mode (seeded, so every run sees
// the same answers): odd counts, duplicate ids, unterminated names, failing
// calls, players vanishing mid-poll. After every poll the lists and rosters
// must still hold their invariants.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "tests/teamspeak/poll_fixture.h"

namespace Murmurel::test {

namespace {

using Murmurel::agingUserList;

// No two entries with one name, the age-0 entries first, every age within
// 0 .. limit.
testing::AssertionResult listHolds(const agingUserList& list, int32_t limit) {
  std::set<std::u16string> names;
  bool agedSeen = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& entry = list.at(i);
    if (!names.insert(entry.name).second) {
      return testing::AssertionFailure() << "duplicate name at " << i;
    }
    if (entry.age < 0 || entry.age > limit) {
      return testing::AssertionFailure() << "age " << entry.age << " at " << i;
    }
    if (entry.age > 0) agedSeen = true;
    if (entry.age == 0 && agedSeen) {
      return testing::AssertionFailure() << "fresh entry behind an aged one at " << i;
    }
  }
  return testing::AssertionSuccess();
}

std::u16string countSuffix(std::size_t count) {
  std::u16string text = u" (";
  for (char c : std::to_string(count)) text += static_cast<char16_t>(c);
  return text + u")";
}

bool endsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class PollRandom : public PollFixture {};

TEST_F(PollRandom, ListsAndRostersKeepTheirInvariantsThroughOddAnswers) {
  constexpr int kPolls = 3000;
  sim.startRandom(20240611u);
  std::mt19937 settings(7u);  // the same toggles on every platform
  int connectedPolls = 0;
  int eventPolls = 0;

  for (int n = 1; n <= kPolls; ++n) {
    if (settings() % 100 == 0) link->settings.trackServerUsers = !link->settings.trackServerUsers;
    if (settings() % 150 == 0) link->settings.showUserPerms = !link->settings.showUserPerms;
    if (settings() % 200 == 0) link->settings.showAgedSpeakers = !link->settings.showAgedSpeakers;
    // The random mode's speaker ids that no player has stay until it drops
    // them again, and each one fails every poll; clearing them now and then
    // brings back stretches of connected polls, where the rosters are built.
    if (n % 25 == 0) {
      for (int32_t ghost = 1000; ghost < 1020; ++ghost) sim.setSpeaking(ghost, false);
    }
    const bool tracking = link->settings.trackServerUsers;
    const std::size_t serverEventsBefore = serverEvents.size();

    pollOnce();
    SCOPED_TRACE("poll " + std::to_string(n));

    ASSERT_TRUE(listHolds(speakers, Murmurel::kSpeakerAgeLimit));
    ASSERT_TRUE(listHolds(channelEvents, Murmurel::kEventAgeLimit));
    ASSERT_TRUE(listHolds(serverEvents, Murmurel::kEventAgeLimit));
    if (!tracking) {
      ASSERT_EQ(serverEvents.size(), serverEventsBefore);
    }

    if (link->prevChannelRoster) {
      ASSERT_LE(link->prevChannelRoster->count(), 256u);
    }
    if (link->prevServerRoster) {
      ASSERT_LE(link->prevServerRoster->count(), 256u);
    }

    ASSERT_GE(info.speakerCount, 0);
    ASSERT_LE(info.speakerCount, 256);
    if (!info.connected) {
      ASSERT_EQ(info.speakerCount, 0);
      ASSERT_EQ(info.channelLine, u"");
      ASSERT_EQ(info.speakersLine, u"");
      ASSERT_EQ(info.eventsLine, u"");
      continue;
    }
    ++connectedPolls;
    if (!info.eventsLine.empty()) ++eventPolls;
    // A connected poll built both rosters; their counts are on the lines.
    ASSERT_NE(link->prevChannelRoster, nullptr);
    ASSERT_TRUE(endsWith(info.channelLine, countSuffix(link->prevChannelRoster->count())));
    if (tracking) {
      ASSERT_NE(link->prevServerRoster, nullptr);
      ASSERT_TRUE(endsWith(info.statusLine, countSuffix(link->prevServerRoster->count())));
    }
    ASSERT_EQ(info.speakersLine.empty(),
              speakers.empty() || (!link->settings.showAgedSpeakers && speakers.at(0).age > 0));
  }
  // The random answers really exercised both views and the events.
  EXPECT_GT(connectedPolls, kPolls / 10);
  EXPECT_LT(connectedPolls, kPolls);
  EXPECT_GT(eventPolls, 0);
}

}  // namespace

}  // namespace Murmurel::test
