// A peer that reports hundreds of joins and leaves in every poll: the poll
// keeps only the event entries line 4 can show and writes the line only as
// far as it is shown. Checked against the unbounded lists, kept here from
// the same rosters, on seeded churn: line 4 cut to 255 is the same in
// every poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "teamspeak/aging_users.h"
#include "teamspeak/diff_rosters.h"
#include "tests/teamspeak/poll_fixture.h"
#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

using Murmurel::agingUserList;

class PollEventBound : public PollFixture {
 protected:
  // Mostly one-character names (the shortest distinct entries, so the
  // most entries reach into the shown part: a bound kept too small shows),
  // a few empty, a few up to 29 characters; many repeat.
  std::string randomName() {
    static const std::string kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const auto kind = static_cast<uint32_t>(random() % 50);
    std::string name(kind == 0 ? 0 : kind < 49 ? 1 : random() % 30, 'x');
    for (char& c : name) c = kLetters[random() % kLetters.size()];
    return name;
  }

  std::mt19937 random{20261218};
};

TEST_F(PollEventBound, LineFourIsTheUnboundedOnesFirst255OnSeededChurn) {
  link->settings.trackServerUsers = true;
  agingUserList channelAll;
  agingUserList serverAll;
  Pairs lastChannel;
  Pairs lastServer;
  std::set<int32_t> present;
  std::size_t longestUnbounded = 0;
  int32_t nextId = 2;

  for (int poll = 0; poll < 240; ++poll) {
    // Bursts of up to 255 joins and as many leaves, then a calm stretch in
    // which the first burst's entries age out while a second burst comes;
    // the user's channel gets about half of them.
    const bool calm = poll >= 20 && poll < 200;
    const int joins = calm ? 0 : static_cast<int>(random() % 256);
    const int leaves = calm ? 0 : static_cast<int>(random() % 256);
    for (int i = 0; i < leaves && !present.empty(); ++i) {
      auto it = present.begin();
      std::advance(it, random() % present.size());
      sim.removePlayer(*it);
      present.erase(it);
    }
    for (int i = 0; i < joins && present.size() < 250; ++i) {
      const int32_t id = nextId++;
      sim.addPlayer(id, randomName(), random() % 2 == 0 ? 1 : 2);
      present.insert(id);
    }

    pollOnce();
    ASSERT_TRUE(info.connected) << "poll " << poll;

    // The same poll with lists that keep everything.
    Murmurel::expireAgingUsers(channelAll, Murmurel::kEventAgeLimit);
    Murmurel::expireAgingUsers(serverAll, Murmurel::kEventAgeLimit);
    const Pairs channelNow = pairsOf(*link->prevChannelRoster);
    const Pairs serverNow = pairsOf(*link->prevServerRoster);
    std::u16string whole;
    if (poll > 0) {
      Murmurel::playerRoster current = rosterOf(channelNow);
      Murmurel::playerRoster previous = rosterOf(lastChannel);
      Murmurel::diffRosters(current, &previous, channelAll);
      current = rosterOf(serverNow);
      previous = rosterOf(lastServer);
      Murmurel::diffRosters(current, &previous, serverAll);
      whole = Murmurel::formatAgingUsers(channelAll, Murmurel::kChannelEventsFormat);
      if (!serverAll.empty()) {
        if (!whole.empty()) whole += u", ";
        whole += Murmurel::formatAgingUsers(serverAll, Murmurel::kServerEventsFormat);
      }
    }
    lastChannel = channelNow;
    lastServer = serverNow;
    longestUnbounded = std::max(longestUnbounded, whole.size());

    ASSERT_EQ(info.eventsLine, whole.substr(0, Murmurel::kVisibleLineLength)) << "poll " << poll;
    // What the poll keeps stays small, however much the peer reports.
    ASSERT_LE(channelEvents.size(), 85u);
    ASSERT_LE(serverEvents.size(), 51u);
  }
  // The churn did reach far past the cut.
  EXPECT_GT(longestUnbounded, 3 * Murmurel::kVisibleLineLength);
}

}  // namespace

}  // namespace Murmurel::test
