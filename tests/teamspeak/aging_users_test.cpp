/*
 * Checks the list of names with ages that stands behind the speaker and event lines. A refresh
 * puts a name in front at age 0, an expiry pass ages the entries and drops those past a limit, and
 * formatting turns what is left into one line. The tests cover each step alone and then a whole
 * run of polls, in which expiry and formatting alternate.
 */
#include "teamspeak/aging_users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using Murmurel::agingUserInfo;
using Murmurel::agingUserList;

// Builds a list whose index 0 is the first given entry.
agingUserList makeList(const std::vector<agingUserInfo>& newestFirst) {
  agingUserList list;
  // insertFront puts each entry ahead of those before it, so the input is walked from its end to
  // keep the given order.
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
    list.insertFront(*it);
  }
  return list;
}

std::vector<agingUserInfo> entries(const agingUserList& list) {
  return std::vector<agingUserInfo>(list.begin(), list.end());
}

// Builds the flag set from three switches; with none set it stays currentOnly, which shows entries
// of age 0 alone.
Murmurel::agingFormat formatOf(bool showAged, bool bracketAged, bool angleBrackets) {
  using Murmurel::agingFormat;
  agingFormat format = agingFormat::currentOnly;
  if (showAged) format = format | agingFormat::showAged;
  if (bracketAged) format = format | agingFormat::bracketAged;
  if (angleBrackets) format = format | agingFormat::angleBrackets;
  return format;
}

// Matches name and age together, so a moved entry whose age was not reset fails too.
MATCHER_P2(Entry, name, age, "") { return arg.name == std::u16string(name) && arg.age == age; }

TEST(AgingUserList, IndexOutsideTheListIsAnInvalidArgument) {
  agingUserList list = makeList({{u"Alice", 0}});
  EXPECT_THROW(list.at(1), std::invalid_argument);
  EXPECT_THROW(list.removeAt(1), std::invalid_argument);
  EXPECT_NO_THROW(list.removeAt(0));
  // The list is empty after the removal, so even index 0 is out of range.
  EXPECT_THROW(list.at(0), std::invalid_argument);
}

TEST(AgingUsers, EmptyListFormatsEmptyWithAnyFlags) {
  agingUserList list;
  // Bits 1, 2 and 4 of the counter drive the three switches, so 0 to 7 covers every combination.
  for (int flags = 0; flags < 8; ++flags) {
    EXPECT_EQ(Murmurel::formatAgingUsers(list, formatOf(flags & 1, flags & 2, flags & 4)), u"")
        << flags;
  }
}

TEST(AgingUsers, ExpiryKeepsAgeAtTheLimitAndDropsOnePast) {
  agingUserList list = makeList({{u"Alice", 39}, {u"Bob", 40}, {u"Carol", 0}});
  // Ages rise before they are compared with the limit: Alice goes from 39 to 40 and stays, Bob
  // from 40 to 41 and is dropped, Carol from 0 to 1.
  Murmurel::expireAgingUsers(list, 40);
  EXPECT_THAT(entries(list), testing::ElementsAre(Entry(u"Alice", 40), Entry(u"Carol", 1)));
}

TEST(AgingUsers, SpeakerIsListedAgedForFortyPollsThenGone) {
  agingUserList list;
  Murmurel::refreshAgingUser(u"Bob", list);  // poll N
  // After n expiry passes Bob's age is n, so he is bracketed from the first pass and still listed
  // at 40; the pass after the loop makes it 41 and removes him.
  for (int poll = 1; poll <= 40; ++poll) {
    Murmurel::expireAgingUsers(list, 40);
    ASSERT_EQ(Murmurel::formatAgingUsers(list, Murmurel::speakersFormat(true)), u"(Bob)")
        << "poll N + " << poll;
  }
  Murmurel::expireAgingUsers(list, 40);
  EXPECT_TRUE(list.empty());
}

TEST(AgingUsers, RefreshAddsNewNamesAtTheFront) {
  agingUserList list;
  Murmurel::refreshAgingUser(u"Alice", list);
  Murmurel::refreshAgingUser(u"Bob", list);
  EXPECT_THAT(entries(list), testing::ElementsAre(Entry(u"Bob", 0), Entry(u"Alice", 0)));
}

TEST(AgingUsers, RefreshMovesAnExistingNameToTheFrontAndKeepsTheOthersInOrder) {
  agingUserList list = makeList({{u"Alice", 3}, {u"Bob", 5}, {u"Carol", 7}, {u"Dave", 9}});
  // Only Carol's age is reset; the others keep theirs, because a refresh does not age the list.
  Murmurel::refreshAgingUser(u"Carol", list);
  EXPECT_THAT(entries(list), testing::ElementsAre(Entry(u"Carol", 0), Entry(u"Alice", 3),
                                                  Entry(u"Bob", 5), Entry(u"Dave", 9)));
}

TEST(AgingUsers, RefreshComparesNamesExactly) {
  agingUserList list = makeList({{u"Bob", 4}});
  // Neither case nor a trailing space is folded, so each spelling becomes an entry of its own and
  // Bob keeps age 4.
  Murmurel::refreshAgingUser(u"bob", list);
  Murmurel::refreshAgingUser(u"Bob ", list);
  EXPECT_THAT(entries(list),
              testing::ElementsAre(Entry(u"Bob ", 0), Entry(u"bob", 0), Entry(u"Bob", 4)));
}

struct FormatCase {
  bool showAged;
  bool bracketAged;
  bool angleBrackets;
  const char16_t* line;
};

class FormatAgingUsers : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatAgingUsers, FormatsAListOfCurrentAndAgedEntries) {
  // Age 0 counts as current; Carol at 2 and Dave at 40 are both aged.
  const agingUserList list = makeList({{u"Alice", 0}, {u"Bob", 0}, {u"Carol", 2}, {u"Dave", 40}});
  const FormatCase& c = GetParam();
  EXPECT_EQ(Murmurel::formatAgingUsers(list, formatOf(c.showAged, c.bracketAged, c.angleBrackets)),
            std::u16string(c.line));
}

// bracketAged has no effect without showAged, since the aged entries are left out. With both
// bracket kinds the round ones go inside, as in <(Carol)>.
INSTANTIATE_TEST_SUITE_P(
    Flags, FormatAgingUsers,
    testing::Values(FormatCase{true, true, false, u"Alice, Bob, (Carol), (Dave)"},
                    FormatCase{false, true, false, u"Alice, Bob"},
                    FormatCase{true, false, false, u"Alice, Bob, Carol, Dave"},
                    FormatCase{true, false, true, u"<Alice>, <Bob>, <Carol>, <Dave>"},
                    FormatCase{true, true, true, u"<Alice>, <Bob>, <(Carol)>, <(Dave)>"},
                    FormatCase{false, false, true, u"<Alice>, <Bob>"}));

TEST(AgingUsers, WithoutAgedEntriesNothingIsShownWhenNobodySpeaksNow) {
  const agingUserList list = makeList({{u"Alice", 1}, {u"Bob", 3}});
  EXPECT_EQ(Murmurel::formatAgingUsers(list, Murmurel::speakersFormat(false)), u"");
}

}  // namespace

}  // namespace Murmurel::test
