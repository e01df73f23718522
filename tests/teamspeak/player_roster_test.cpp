/*
 * Checks a roster of ids and names that is refilled over and over, and its memory of the answer it
 * was built from. Clearing empties the roster but leaves that memory, so keepIfBuiltFrom can bring
 * the entries back when the same bytes and the same way of making names come again. Writing to a
 * slot in between ends the build. sameBuildAs compares two rosters by this record and not by their
 * names.
 */
#include "teamspeak/player_roster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "tests/teamspeak/roster_pairs.h"

namespace Murmurel::test {

namespace {

using Murmurel::playerRoster;

TEST(PlayerRoster, AppendedIdsAreCountedAndIteratedInOrder) {
  playerRoster roster;
  EXPECT_TRUE(roster.empty());
  // append returns a reference to the new entry's name, to be filled by the caller; ids may be
  // negative.
  roster.append(-3) = u"Bob";
  roster.append(7) = u"Alice(R)";
  EXPECT_EQ(roster.count(), 2u);
  EXPECT_EQ(pairsOf(roster), (Pairs{{-3, u"Bob"}, {7, u"Alice(R)"}}));
}

// The roster is filled anew every poll in the slots of the last fill: a
// slot must never show what an earlier fill left in it.
TEST(PlayerRoster, ARefillKeepsNothingOfTheEarlierFill) {
  playerRoster roster;
  fill(roster, {{1, u"A name that does not fit inline"}, {2, u"Bob"}, {3, u"Carol"}});
  roster.clear();
  EXPECT_TRUE(roster.empty());
  EXPECT_EQ(roster.begin(), roster.end());
  // A shorter name in the longer one's slot, and fewer entries.
  std::u16string& first = roster.append(5);
  // This slot held the long name, yet append must hand it out empty.
  EXPECT_EQ(first, u"");
  first = u"Al";
  EXPECT_EQ(pairsOf(roster), (Pairs{{5, u"Al"}}));
  // No name is assigned here, so the "" expected below proves that the "Bob" of the first fill is
  // gone from the second slot.
  roster.append(6);
  roster.append(9) = u"Zed";
  EXPECT_EQ(pairsOf(roster), (Pairs{{5, u"Al"}, {6, u""}, {9, u"Zed"}}));
  // And more entries than before.
  fill(roster, {{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}, {8, u"e"}});
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"a"}, {2, u"b"}, {3, u"c"}, {4, u"d"}, {8, u"e"}}));
}

// A build from an answer, as the roster builders make one.
void build(playerRoster& roster, uint32_t how, const std::string& answer, const Pairs& entries) {
  roster.clear();
  const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());
  // Asked after clear() and before any append, since a write to a slot would end the build. When
  // it succeeds the old entries stand again and nothing is filled.
  if (roster.keepIfBuiltFrom(how, bytes, answer.size())) return;
  for (const auto& entry : entries) roster.append(entry.first) = entry.second;
  roster.builtFrom(how, bytes, answer.size());
}

// Clears the roster first, as a builder does; on true the entries of the earlier build are back,
// on false it stays empty.
bool keeps(playerRoster& roster, uint32_t how, const std::string& answer) {
  roster.clear();
  return roster.keepIfBuiltFrom(how, reinterpret_cast<const uint8_t*>(answer.data()),
                                answer.size());
}

TEST(PlayerRoster, TheSameAnswerKeepsTheBuildAndAnyOtherDoesNot) {
  const Pairs entries{{1, u"Me"}, {2, u"Alice"}};
  struct keepCase {
    const char* what;
    uint32_t how;
    std::string answer;
    bool kept;
  };
  const keepCase cases[] = {
      {"the same bytes", 1, "records of two", true},
      {"another byte", 1, "records of twO", false},
      {"fewer bytes", 1, "records of tw", false},
      {"more bytes", 1, "records of two!", false},
      {"names made otherwise", 2, "records of two", false},
  };
  for (const keepCase& c : cases) {
    // A fresh roster for each case, so that a refused answer cannot affect the next one.
    playerRoster roster;
    build(roster, 1, "records of two", entries);
    EXPECT_EQ(keeps(roster, c.how, c.answer), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(pairsOf(roster), entries) << c.what;
    }
  }
}

TEST(PlayerRoster, ASlotWrittenSinceTheBuildEndsIt) {
  playerRoster roster;
  build(roster, 0, "answer", {{1, u"Me"}, {2, u"Alice"}});
  roster.clear();
  // Overwriting one of the two slots is enough to end the whole build.
  roster.append(7) = u"Other";
  EXPECT_FALSE(keeps(roster, 0, "answer"));

  build(roster, 0, "answer", {{1, u"Me"}, {2, u"Alice"}});
  playerRoster other;
  build(other, 0, "answer", {{1, u"Me"}, {2, u"Alicia"}});
  // The names differ (Alice and Alicia), but both rosters were built from the same bytes in the
  // same way, which is what is compared.
  ASSERT_TRUE(roster.sameBuildAs(other));
  // The first argument is a position, not an id: entry 1 is the player with id 2. Afterwards both
  // rosters list the same names, yet this one no longer counts as a build.
  roster.adoptName(1, *std::next(other.begin()));
  EXPECT_FALSE(roster.sameBuildAs(other));
  EXPECT_EQ(pairsOf(roster), (Pairs{{1, u"Me"}, {2, u"Alicia"}}));
  EXPECT_FALSE(keeps(roster, 0, "answer"));
}

TEST(PlayerRoster, OnlyTwoRostersHoldingBuildsOfOneAnswerAreTheSameBuild) {
  playerRoster a;
  playerRoster b;
  EXPECT_FALSE(a.sameBuildAs(b));  // neither built
  build(a, 0, "answer", {{1, u"Me"}});
  build(b, 0, "answer", {{1, u"Me"}});
  EXPECT_TRUE(a.sameBuildAs(b));
  // Clearing only suspends the build: the rosters differ until keeps() brings the entries back.
  b.clear();  // as a failed query leaves it
  EXPECT_FALSE(a.sameBuildAs(b));
  EXPECT_TRUE(keeps(b, 0, "answer"));
  EXPECT_TRUE(a.sameBuildAs(b));
  build(b, 3, "answer", {{1, u"Me(R)"}});
  EXPECT_FALSE(a.sameBuildAs(b));
}

}  // namespace

}  // namespace Murmurel::test
