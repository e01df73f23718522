// A peer with hundreds of speakers renamed in every poll: the poll keeps
// only the speakers line 3 can show. Checked against an unbounded list,
// refreshed here from the same snapshots, on seeded churn: line 3 is the
// unbounded list's first 255 characters in every poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "teamspeak/aging_users.h"
#include "tests/teamspeak/poll_fixture.h"

namespace Murmurel::test {

namespace {

using Murmurel::agingUserList;

TEST_F(PollFixture, LineThreeIsTheUnboundedListsFirst255OnSeededChurn) {
  std::mt19937 random{20261219};
  // The shortest distinct names (one empty, the rest one or two
  // characters), so that as many entries as can reach into the shown part
  // do: a bound kept too small shows.
  static const std::string kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  auto randomName = [&] {
    const auto kind = static_cast<uint32_t>(random() % 40);
    std::string name(kind == 0 ? 0 : kind < 20 ? 1 : 2, 'x');
    for (char& c : name) c = kLetters[random() % kLetters.size()];
    return name;
  };
  for (int32_t id = 2; id < 2 + 250; ++id) {
    sim.addPlayer(id, randomName(), 2);
    sim.setSpeaking(id, true);
  }

  agingUserList all;
  std::size_t longestUnbounded = 0;
  for (int poll = 0; poll < 300; ++poll) {
    // Renamed speakers, a few falling silent or starting; a calm stretch
    // lets the entries age and the aged ones show in brackets.
    const bool calm = poll >= 100 && poll < 160;
    for (int32_t id = 2; id < 2 + 250 && !calm; ++id) {
      if (random() % 4 == 0) sim.renamePlayer(id, randomName());
      if (random() % 16 == 0) sim.setSpeaking(id, random() % 2 == 0);
    }
    if (poll % 50 == 25) link->settings.showAgedSpeakers = !link->settings.showAgedSpeakers;

    pollOnce();
    ASSERT_TRUE(info.connected) << "poll " << poll;

    Murmurel::expireAgingUsers(all, Murmurel::kSpeakerAgeLimit);
    for (const std::u16string& name : link->snapshot.speakers) {
      Murmurel::refreshAgingUser(name, all);
    }
    const std::u16string whole =
        Murmurel::formatAgingUsers(all, Murmurel::speakersFormat(link->settings.showAgedSpeakers));
    longestUnbounded = std::max(longestUnbounded, whole.size());
    ASSERT_EQ(info.speakersLine, whole.substr(0, Murmurel::kVisibleLineLength)) << "poll " << poll;
    ASSERT_LE(speakers.size(), 128u);
  }
  EXPECT_GT(all.size(), 3 * 128u);
  EXPECT_GT(longestUnbounded, 3 * Murmurel::kVisibleLineLength);
}

}  // namespace

}  // namespace Murmurel::test
